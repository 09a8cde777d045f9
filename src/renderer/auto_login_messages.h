// The process message that carries an account tab's login scripts from the browser process to the
// tab's web process. Shared by both sides.
//
// The login call holds the account's password. The browser process cannot know which document
// its web process shows by the time a script arrives (the page may have navigated or been
// redirected in between), so the web process runs the scripts itself, and only when the main
// frame's document is at that moment of the origin the browser process names.
#pragma once

namespace kelvo::autologin {

// Arguments, all text: 0 the origin the main frame's document must have ("https://host[:port]"),
// 1 the preparatory script, 2 the call of `input_username_password`. A message of any other shape
// is ignored (a page can send a message of this name through `starterAction` and have it come
// back, but only with a dictionary or nothing as its arguments).
inline constexpr char16_t kRunLoginScripts[] = u"kelvo.autologin.run_login_scripts";

}  // namespace kelvo::autologin
