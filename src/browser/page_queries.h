// What the browser process answers for web processes' page functions that must return at once
// (platform/engine/browser_query.h). `getprimaryaccount` hands out the primary account's
// password, which may be sealed under the desktop's keyring: only this process reaches the
// keyring, so the web processes ask here. Only trusted pages get an answer.
#pragma once

#include <optional>
#include <string>

namespace kelvo::page {

// The answer to `question` from a context of `origin` (serialized); nullopt for an untrusted
// origin or a question there is no answer to.
std::optional<std::string> AnswerPageQuery(const std::string& question, const std::string& origin);

// Starts answering with AnswerPageQuery (browser process, once).
void ServePageQueries();

}  // namespace kelvo::page
