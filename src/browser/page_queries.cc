#include "src/browser/page_queries.h"

#include <optional>
#include <string>

#include "platform/engine/browser_query.h"
#include "platform/engine/origin.h"
#include "src/data/trumpet_store.h"
#include "src/renderer/page_messages.h"
#include "src/renderer/page_trust.h"

namespace kelvo::page {

std::optional<std::string> AnswerPageQuery(const std::string& question, const std::string& origin) {
  if (question != kPrimaryAccountQuery || !IsTrustedOrigin(kelvo::engine::Origin::FromUrl(origin)))
    return std::nullopt;
  return kelvo::TrumpetStore::GetPrimaryTrumpet();
}

void ServePageQueries() {
  // Answered on the engine's own thread: the keyring may take its time (an unlock prompt) while
  // the windows go on.
  kelvo::engine::SetBrowserQueryHandler(&AnswerPageQuery);
}

}  // namespace kelvo::page
