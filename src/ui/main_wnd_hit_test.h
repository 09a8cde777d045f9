// The main window's hit test: a frameless window resized from a 5-pixel band either side of each
// edge, with no caption of its own (the lobby page drags it).
#pragma once

#include "platform/win/windows/winuser.h"

namespace kelvo::ui {

inline constexpr int kMainWndBorderBand = 5;

// The hit-test answer for the cursor at screen point (x, y) over a window at `window` (screen
// coordinates): a corner or edge within the band, else HTCLIENT. Never HTCAPTION.
LRESULT MainWndHitTest(const RECT& window, int x, int y);

}  // namespace kelvo::ui
