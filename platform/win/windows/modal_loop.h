// The modal loop of a window, as the skin library's ShowModal and the message box run it.
#pragma once

#include "platform/win/windows/winuser.h"

// Runs the calling thread's message loop until hwnd is destroyed. The window's owner is disabled
// meanwhile and enabled again (and brought to the foreground) when the window closes. The result
// is the wParam of the last WM_CLOSE posted to hwnd (0 when it was destroyed otherwise); -1 when
// hwnd is not a window. A WM_QUIT ends the loop and is posted again for the outer loop. Loops
// nest: a modal window may open another one.
int RunModalLoop(HWND hwnd);
