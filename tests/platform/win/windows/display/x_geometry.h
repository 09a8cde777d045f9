// The X server's view of a window, kept apart from gtest (Xlib's macros clash with it).
#pragma once

#include <vector>

#include "platform/win/windows/winuser.h"

namespace kelvo::win::testing {

// The window's rectangle on the root window as the X server has it; empty when unmapped.
RECT XGeometry(HWND hwnd);
// True when the X server's input focus is on the window.
bool HasXFocus(HWND hwnd);
// The sizes of the images in the window's _NET_WM_ICON, the icon a task bar shows (width and
// height in cx, cy); empty when it has none.
std::vector<SIZE> XWindowIconSizes(HWND hwnd);

// What a window manager does to a top-level on a user's request from the task bar, done
// directly on the X window (behind the model's back): iconify unmaps it, restore maps it
// again, maximise sets or clears the maximised states of _NET_WM_STATE.
void XIconifyAsWindowManager(HWND hwnd);
void XRestoreAsWindowManager(HWND hwnd);
void XSetMaximizedAsWindowManager(HWND hwnd, bool maximized);
// Moves and sizes the X window to rect (screen coordinates), as a window manager that settles a
// request somewhere else than asked.
void XPlaceAsWindowManager(HWND hwnd, const RECT& rect);

}  // namespace kelvo::win::testing
