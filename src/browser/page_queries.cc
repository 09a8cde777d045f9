#include "src/browser/page_queries.h"

#include <optional>
#include <string>

#include "platform/engine/browser_query.h"
#include "platform/engine/origin.h"
#include "src/data/trumpet_store.h"
#include "src/renderer/page_messages.h"
#include "src/renderer/page_trust.h"

namespace kelvo::page {

void ServePageQueries() {
  // Runs on the engine's own thread: the keyring may take its time (an unlock prompt) while the
  // windows go on.
  kelvo::engine::SetBrowserQueryHandler(
      [](const std::string& question, const std::string& origin) -> std::optional<std::string> {
        if (question != kPrimaryAccountQuery ||
            !IsTrustedOrigin(kelvo::engine::Origin::FromUrl(origin)))
          return std::nullopt;
        return kelvo::TrumpetStore::GetPrimaryTrumpet();
      });
}

}  // namespace kelvo::page
