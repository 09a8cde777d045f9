/*
 * Keeps one process-wide list of windows with their messages and, on each GIO network-changed
 * signal that reports a network, posts every listed window its message.
 */
#include "platform/win/desktop/network_change.h"

#include <gio/gio.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/win/windows/winuser.h"

namespace {

struct Watchers {
  std::vector<std::pair<HWND, UINT>> windows;
  gulong handler = 0;
};

Watchers& TheWatchers() {
  static Watchers watchers;  // the process's one list, as the system keeps one
  return watchers;
}

void OnNetworkChanged(GNetworkMonitor*, gboolean available, gpointer) {
  if (!available)
    return;
  Watchers& w = TheWatchers();
  // A window that went away without unregistering is dropped here.
  std::erase_if(w.windows, [](const auto& entry) { return !IsWindow(entry.first); });
  for (const auto& [window, message] : w.windows)
    PostMessageW(window, message, 0, 0);
}

}  // namespace

bool WatchNetworkChanges(HWND window, UINT message) {
  GNetworkMonitor* monitor = g_network_monitor_get_default();
  if (monitor == nullptr || window == nullptr)
    return false;
  Watchers& w = TheWatchers();
  // Connected on the first registration and then kept; unregistering only shortens the list.
  if (w.handler == 0)
    w.handler = g_signal_connect(monitor, "network-changed", G_CALLBACK(OnNetworkChanged), nullptr);
  // Dropping the old entry first keeps one entry per window, so a signal posts to it once.
  UnwatchNetworkChanges(window);
  w.windows.emplace_back(window, message);
  return true;
}

void UnwatchNetworkChanges(HWND window) {
  std::erase_if(TheWatchers().windows,
                [window](const auto& entry) { return entry.first == window; });
}

bool IsNetworkAvailable() {
  GNetworkMonitor* monitor = g_network_monitor_get_default();
  // Without a monitor the answer is true, so callers do not take an unknown state for being
  // offline.
  return monitor == nullptr || g_network_monitor_get_network_available(monitor);
}
