// A top-level window's full screen as the desktop knows it. The program places the window itself
// (over the whole monitor, without a frame); this tells the window manager that the window is full
// screen (_NET_WM_STATE_FULLSCREEN), so that it keeps it above panels and docks and reports it
// so to pagers and to other programs, and that it is no longer when the program takes it back.
#pragma once

#include "platform/win/win_types.h"

namespace kelvo::win {

// Marks `hwnd` (a top-level window) full screen or not; false for any other window. Mark it
// before placing it over the monitor and unmark it before placing it back, so that what the window
// manager keeps as the window's own place is the normal one.
bool SetWindowFullScreen(HWND hwnd, bool full_screen);
bool IsWindowFullScreen(HWND hwnd);

}  // namespace kelvo::win
