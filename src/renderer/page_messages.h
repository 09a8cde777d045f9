// The process messages between the client's web processes and its browser process: every name in
// one place, for both sides.
//
// Web process to browser process:
// - a page command: named after the page's `starterAction` action, exactly as the page wrote it;
//   entry 0, when present, is a dictionary of the action's argument (strings, doubles, booleans,
//   nulls). The browser side's table (src/browser/page_command_dispatcher.h) names the commands it
//   carries out; every other name goes back to the sending web process unchanged.
// - kInputUsernamePassword: the auto-login function's arguments in order; it comes back.
// - kOpenDefaultBrowser, kClearMemory: what the page's `openDefaultBrowser` action and
//   `clearmemory` function ask for. A sandboxed web process can neither start programs nor see
//   the machine's other processes, so the browser process does it. `starterAction` answers
//   "openDefaultBrowser" itself (in any letter case), so that name never arrives as a page
//   command; a page command "clearmemory" does what the function does.
// - kClearCache: what the page's `clearcache` function asks for. Only the browser process knows
//   which cache folders its live browsers use; it clears them by the rule that keeps their
//   sessions and calls the page's `updatecacheprocess` in the sender's main frame. A page command
//   "clearcache" does what the function does.
// - kOpenPopup: a trusted document's popup.
//
// Browser process to web process: the messages that came back; only kInputUsernamePassword is
// acted on there.
//
// Questions a web process asks the browser process and waits for (platform/engine/browser_query.h;
// the browser side's answers are in src/browser/page_queries.h):
// - kPrimaryAccountQuery: `getprimaryaccount`'s answer, TrumpetStore::GetPrimaryTrumpet(). Its
//   password may be sealed under the desktop's keyring, which only the browser process reaches.
#pragma once

namespace kelvo::page {

inline constexpr char16_t kInputUsernamePassword[] = u"input_username_password";
// Entry 0: {"url": text}, an http or https address.
inline constexpr char16_t kOpenDefaultBrowser[] = u"openDefaultBrowser";
// No arguments.
inline constexpr char16_t kClearMemory[] = u"clearmemory";
// No arguments.
inline constexpr char16_t kClearCache[] = u"clearcache";
// Entry 0: {"url": text}, the absolute address a trusted document's `window.open` asked for. The
// engine takes popups from user gestures only; the operator's own pages open theirs this way,
// with or without a click (the lobby opens games by itself).
inline constexpr char16_t kOpenPopup[] = u"kelvo.openPopup";
// A question; answered for trusted pages only.
inline constexpr char kPrimaryAccountQuery[] = "getprimaryaccount";

}  // namespace kelvo::page
