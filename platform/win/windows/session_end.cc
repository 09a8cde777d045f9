// Session end: SIGTERM, SIGHUP, SIGINT and SIGQUIT become WM_ENDSESSION for every top-level
// window.

#include "platform/win/windows/internal/session_end.h"

#include <glib-unix.h>

#include <csignal>
#include <mutex>

#include "platform/win/windows/winuser.h"

namespace kelvo::win {

namespace {

BOOL PostEndSession(HWND hwnd, LPARAM) {
  PostMessageW(hwnd, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  return TRUE;
}

// Runs on the main loop, not in the signal handler, so it may post freely.
gboolean OnSessionEndSignal(gpointer) {
  EnumWindows(&PostEndSession, 0);
  return G_SOURCE_CONTINUE;
}

}  // namespace

void WatchSessionEnd() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_unix_signal_add(SIGTERM, &OnSessionEndSignal, nullptr);
    g_unix_signal_add(SIGHUP, &OnSessionEndSignal, nullptr);
    // Ctrl+C and Ctrl+\ in a terminal: an orderly end as well, close report included.
    g_unix_signal_add(SIGINT, &OnSessionEndSignal, nullptr);
    WatchQuitSignal(&OnSessionEndSignal);
  });
}

}  // namespace kelvo::win
