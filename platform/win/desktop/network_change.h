// Tells windows when the machine's network comes back, in the manner of NotifyAddrChange: a
// registered window gets `message` posted (wParam 0, lParam 0) each time the system's network
// monitor (GIO) reports that the network is available after a change. Nothing is posted for
// changes that leave the machine without a network. Main thread (the monitor's signals arrive on
// the main loop); a window that is gone is dropped.
#pragma once

#include "platform/win/win_types.h"

// Registers `window` (again: the message is replaced). False when there is no network monitor.
bool WatchNetworkChanges(HWND window, UINT message);
void UnwatchNetworkChanges(HWND window);
// The monitor's view: true when some network (loopback aside) is available, or when the system
// cannot tell.
bool IsNetworkAvailable();
