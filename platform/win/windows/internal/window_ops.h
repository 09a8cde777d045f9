// Window operations shared inside the layer (creation, the display mirror, default processing).
// All run on the window's own thread and take the model lock themselves.
#pragma once

// Internal to platform/win: only its own libraries (and its white-box tests) define this.
#ifndef KELVO_WIN_INTERNAL
#error "internal header of platform/win; include the concern's public header instead"
#endif

#include <string>

#include "platform/win/windows/winuser.h"

namespace kelvo::win {

struct WindowData;

// The desktop's pseudo window (GetDesktopWindow): its rectangle is the primary screen.
HWND DesktopHandle();
bool OwnedByCaller(const WindowData& window);
// Copies at most max_count - 1 characters and a terminator; returns the count copied.
int CopyWindowText(const std::u16string& text, LPWSTR buffer, int max_count);
// Destruction in Windows' order: WM_DESTROY parent first, then WM_NCDESTROY innermost first,
// each window leaving the model after its final message.
void DestroyTree(HWND hwnd);
void FinalTree(HWND hwnd);

// Signed 16-bit coordinates packed as the mouse and move messages carry them.
LPARAM PackPoint(int x, int y);

// Sends WM_SIZE (with the kind: restored, minimised, maximised) and/or WM_MOVE.
void SendMoveAndSize(HWND hwnd, bool moved, bool sized);
// Asks WM_NCCALCSIZE for the client area of the window's current rectangle.
void RecalcClient(HWND hwnd);
// WM_GETMINMAXINFO with the defaults of the window's monitor filled in.
MINMAXINFO QueryMinMax(HWND hwnd);
// Makes the top-level root of hwnd the active and foreground window (WM_NCACTIVATE,
// WM_ACTIVATE) and raises it.
void Activate(HWND hwnd);
// Moves the keyboard focus (WM_KILLFOCUS, WM_SETFOCUS). from_display: the change came from the
// display, which needs no echo.
void ApplyFocus(HWND hwnd, bool from_display);
// Shows or hides (WM_SHOWWINDOW), activating a shown top-level when asked.
void SetVisible(HWND hwnd, bool visible, bool activate);
// Moves and sizes to rect (parent-client coordinates for children), sending WM_MOVE / WM_SIZE.
void SetPlacement(HWND hwnd, const RECT& rect);
// Where a top-level window goes when maximised: its monitor's work area as WM_GETMINMAXINFO
// shapes it (the maximised position counts from the work area's corner).
RECT MaximisedRect(HWND hwnd);
// After the work area changed (a panel came, went or changed size): every maximised window is
// fitted to the new one, as Windows does when the task bar moves. Visibility stays as it is.
void RefitMaximisedWindows();

}  // namespace kelvo::win
