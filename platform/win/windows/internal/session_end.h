// The end of the desktop session reaches the windows as it does on Windows.
#pragma once

#ifndef KELVO_WIN_INTERNAL
#error "internal header of platform/win; include the concern's public header instead"
#endif

#include <glib.h>

namespace kelvo::win {

// From the first call on, a SIGTERM, SIGHUP, SIGINT or SIGQUIT to the process (what a session
// manager sends at logout, and `kill` by default) no longer ends it at once: the main thread's loop
// posts WM_ENDSESSION (TRUE, ENDSESSION_LOGOFF) to every top-level window instead, so the program
// closes the way its windows decide. Call on the process's main thread; later calls do nothing.
void WatchSessionEnd();

// SIGQUIT, which GLib's signal sources do not take: from the call on, the signal runs `on_quit`
// on the main loop (through a pipe its handler writes to) instead of ending the process.
void WatchQuitSignal(GSourceFunc on_quit);

}  // namespace kelvo::win
