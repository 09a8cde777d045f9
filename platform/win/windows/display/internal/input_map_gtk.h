// GTK key values and hit-test answers in Windows' terms.
#pragma once

// Internal to platform/win: only its own libraries (and its white-box tests) define this.
#ifndef KELVO_WIN_INTERNAL
#error "internal header of platform/win; include the concern's public header instead"
#endif

#include <gdk/gdk.h>

#include "platform/win/windows/winuser.h"

namespace kelvo::win {

// The virtual-key code of a key value; 0 for keys without one.
int VirtualKey(guint keyval);
// The GDK cursor name of a stock cursor id (IDC_*_ID).
const char* CursorName(UINT_PTR id);
// The sizing cursor for a border answer of WM_NCHITTEST; 0 for other answers.
UINT_PTR CursorForHit(LRESULT hit);
// The window edge a border answer resizes; false for other answers.
bool ResizeEdge(LRESULT hit, GdkWindowEdge* edge);

}  // namespace kelvo::win
