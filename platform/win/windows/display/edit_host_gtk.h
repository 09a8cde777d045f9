// A native single-line text entry as a child window (a GtkEntry with input-method support),
// for the skin library's edit controls. Main (GTK) thread only.
//
// The window's class is "Edit". Styles: ES_PASSWORD hides the text; ES_READONLY. Its text is the
// window text (GetWindowText / SetWindowText). Changes by the user send the parent WM_COMMAND with
// MAKEWPARAM(control id, EN_CHANGE) and the edit's handle in lParam; focus changes send EN_SETFOCUS
// / EN_KILLFOCUS the same way. SetWindowText sends EN_CHANGE too, as on Windows. Without a display
// the entry exists in the model only (its text is the window text).
#pragma once

#include "platform/win/windows/winuser.h"

// Creates the entry as a child of parent at x, y (client coordinates of parent) with the size.
HWND CreateEditWindow(HWND parent, int id, DWORD style, int x, int y, int width, int height);
// Password mode on or off, and the maximum length (0 = no limit).
void SetEditPassword(HWND edit, bool password);
// Read-only on or off for an existing entry (the ES_READONLY style and the entry itself).
void SetEditReadOnly(HWND edit, bool read_only);
void SetEditLimit(HWND edit, int max_length);
