// The screens, the pointer and the logical DPI as the layer sees them: from the display when
// there is one (GDK keeps them client-side), else a fixed headless screen.
#pragma once

// Internal to platform/win: only its own libraries (and its white-box tests) define this.
#ifndef KELVO_WIN_INTERNAL
#error "internal header of platform/win; include the concern's public header instead"
#endif

#include <vector>

#include "platform/win/windows/winuser.h"

namespace kelvo::win {

struct MonitorData {
  RECT monitor;
  RECT work;
  bool primary = false;
};

// Headless: one 1920 x 1080 monitor whose work area is the whole screen.
std::vector<MonitorData> Monitors();
UINT LogicalDpi();

// The pointer position last seen in an input event (or set with SetCursorPos, or given by the
// tray host with a click on a tray icon).
POINT LastPointer();
void SetLastPointer(POINT point);
// Where the pointer is now, asked of the display server: only on the display's thread once the
// display runs; false otherwise.
bool QueryDisplayPointer(POINT* point);

// Keyboard state as the input events left it (virtual-key codes).
void SetKeyDown(int virtual_key, bool down);
bool IsKeyDown(int virtual_key);

}  // namespace kelvo::win
