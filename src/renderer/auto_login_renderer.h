// The web-process side of auto-login: the two messages the browser process sends for it.
// Render thread only.
#pragma once

#include "platform/engine/cef_browser.h"
#include "platform/engine/cef_process_message.h"
#include "src/renderer/auto_login_calls.h"

namespace kelvo::autologin {

// kRunLoginScripts (auto_login_messages.h): runs the preparatory script and then the login call in
// the browser's main frame, each only while the main frame's document is of the message's origin,
// which must be a trusted one (page_trust.h); otherwise, or for a message of another shape,
// nothing runs.
//
// "input_username_password" come back: when `calls` knows the call, the main frame's document is
// visited with a CCefDomVisitor for the calling document's origin; an unknown call writes nothing.
//
// True for these two names (letter case counts), false for every other message.
bool HandleAutoLoginMessage(CefRefPtr<ZurErudavu> browser,
                            CefRefPtr<CefProcessMessage> message,
                            CAutoLoginCalls& calls);

}  // namespace kelvo::autologin
