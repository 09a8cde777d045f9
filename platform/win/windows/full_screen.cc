/*
 * Keeps the full-screen flag in the window model, under its mutex, and reports changes to the
 * display mirror as style changes.
 */
#include "platform/win/windows/full_screen.h"

#include <mutex>

#include "platform/win/windows/internal/window_model.h"

namespace kelvo::win {

bool SetWindowFullScreen(HWND hwnd, bool full_screen) {
  {
    auto& model = WindowModel::Get();
    std::lock_guard lock(model.mutex());
    WindowData* window = model.Find(hwnd);
    if (window == nullptr || window->parent != nullptr)
      return false;
    if (window->full_screen == full_screen)
      return true;
    window->full_screen = full_screen;
  }
  // Stays outside the lock's scope: the mirror is called without the model lock and reads the flag
  // just stored.
  NotifyMirror(hwnd, DisplayMirror::Change::kStyle);
  return true;
}

bool IsWindowFullScreen(HWND hwnd) {
  auto& model = WindowModel::Get();
  std::lock_guard lock(model.mutex());
  const WindowData* window = model.Find(hwnd);
  return window != nullptr && window->full_screen;
}

}  // namespace kelvo::win
