// What the browser process answers for web processes' page functions that must return at once
// (platform/engine/browser_query.h). `getprimaryaccount` hands out the primary account's
// password, which may be sealed under the desktop's keyring: only this process reaches the
// keyring, so the web processes ask here. Only trusted pages get an answer.
#pragma once

namespace kelvo::page {

// Starts answering (browser process, once).
void ServePageQueries();

}  // namespace kelvo::page
