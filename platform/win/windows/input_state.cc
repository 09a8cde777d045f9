// The pointer position and the keyboard and mouse-button state, as input events left them.

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

#include "platform/win/windows/internal/screen_info.h"
#include "platform/win/windows/internal/window_model.h"

using kelvo::win::MonitorData;

namespace {

std::mutex g_pointer_mutex;
POINT g_pointer;
std::array<std::atomic<bool>, 256> g_keys{};

}  // namespace

namespace kelvo::win {

POINT LastPointer() {
  std::lock_guard lock(g_pointer_mutex);
  return g_pointer;
}

void SetLastPointer(POINT point) {
  std::lock_guard lock(g_pointer_mutex);
  g_pointer = point;
}

void SetKeyDown(int virtual_key, bool down) {
  if (virtual_key > 0 && virtual_key < 256)
    g_keys[static_cast<std::size_t>(virtual_key)] = down;
}

bool IsKeyDown(int virtual_key) {
  return virtual_key > 0 && virtual_key < 256 && g_keys[static_cast<std::size_t>(virtual_key)];
}

}  // namespace kelvo::win

BOOL GetCursorPos(POINT* point) {
  if (point == nullptr)
    return FALSE;
  // The pointer may be anywhere on the screen (over a tray icon, another program's window), where
  // no event of ours saw it: the display server knows. Without one (or off the display's thread),
  // the last position seen is all there is.
  POINT now;
  if (kelvo::win::QueryDisplayPointer(&now)) {
    kelvo::win::SetLastPointer(now);
    *point = now;
    return TRUE;
  }
  *point = kelvo::win::LastPointer();
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  kelvo::win::SetLastPointer(POINT{x, y});
  return TRUE;
}

UINT GetDoubleClickTime() {
  return 500;
}

short GetKeyState(int virtual_key) {
  return kelvo::win::IsKeyDown(virtual_key) ? static_cast<short>(0x8000) : 0;
}

short GetAsyncKeyState(int virtual_key) {
  return GetKeyState(virtual_key);
}
