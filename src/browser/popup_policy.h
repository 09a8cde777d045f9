// Which popups the client's browsers open. The engine takes popups from user gestures only, one per
// gesture, so that no frame floods the desktop with windows (the operator's own pages open theirs
// through the client instead, see the renderer application). And however they come, only so many
// game tabs may be open at once: every tab is a web view with processes of its own, and a few
// hundred exhaust the display's client connections, after which the engine ends the whole client.
// Past the cap, a popup is dropped and the client keeps running. Window thread.
#pragma once

#include "platform/engine/cef_types.h"

class CGameWindowRegistry;

namespace kelvo::browser {

inline constexpr int kMaxGameTabs = 50;

// True while the game windows of `registry` hold fewer than kMaxGameTabs tabs (those whose browser
// is still being made included) and the engine has fewer than kMaxGameTabs browsers besides the
// lobby's.
bool RoomForAnotherTab(const CGameWindowRegistry& registry);

// The settings of every browser of the client: popups from user gestures only.
CefBrowserSettings ClientBrowserSettings();

}  // namespace kelvo::browser
