// Learning that a window is gone. An extension of the Windows API for the layer's own services
// that keep something per window (global hotkeys): Windows frees those with the window, and so
// must they.
#pragma once

#include <functional>

#include "platform/win/windows/winuser.h"

namespace kelvo::win {

// While it lives, the callback runs for every window destroyed in the process, on the window's
// thread, after the window's WM_NCDESTROY and before its handle becomes invalid. Destroying the
// watch waits for a callback running on another thread; a callback may destroy its own watch.
class WindowDestroyedWatch {
 public:
  using Callback = std::function<void(HWND hwnd)>;

  explicit WindowDestroyedWatch(Callback callback);
  WindowDestroyedWatch(const WindowDestroyedWatch&) = delete;
  WindowDestroyedWatch& operator=(const WindowDestroyedWatch&) = delete;
  ~WindowDestroyedWatch();

 private:
  int id_ = 0;
};

}  // namespace kelvo::win
