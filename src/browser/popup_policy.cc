#include "src/browser/popup_policy.h"

#include "platform/engine/cef_browser.h"
#include "src/browser/game_window_registry.h"

namespace kelvo::browser {

bool RoomForAnotherTab(const CGameWindowRegistry& registry) {
  int tabs = 0;
  for (const CGameWndEvent* window : registry.GetGameWindows())
    tabs += window->GetTabCount();
  // Of the engine's browsers, the lobby's is one; the developer tools, when open, take a place.
  return tabs < kMaxGameTabs && ZurErudavuHost::GetBrowserCount() < kMaxGameTabs + 1;
}

CefBrowserSettings ClientBrowserSettings() {
  CefBrowserSettings settings;
  settings.javascript_open_windows = STATE_DISABLED;
  return settings;
}

}  // namespace kelvo::browser
