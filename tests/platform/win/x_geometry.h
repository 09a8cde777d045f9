// The X server's view of a window, kept apart from gtest (Xlib's macros clash with it).
#pragma once

#include "platform/win/winuser.h"

namespace kelvo::win::testing {

// The window's rectangle on the root window as the X server has it; empty when unmapped.
RECT XGeometry(HWND hwnd);
// True when the X server's input focus is on the window.
bool HasXFocus(HWND hwnd);

}  // namespace kelvo::win::testing
