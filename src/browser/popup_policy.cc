#include "src/browser/popup_policy.h"

#include "platform/engine/cef_browser.h"

namespace kelvo::browser {

bool RoomForAnotherTab() {
  // The lobby's browser is one of them; the developer tools, when open, take a place too.
  return ZurErudavuHost::GetBrowserCount() < kMaxGameTabs + 1;
}

CefBrowserSettings ClientBrowserSettings() {
  CefBrowserSettings settings;
  settings.javascript_open_windows = STATE_DISABLED;
  return settings;
}

}  // namespace kelvo::browser
