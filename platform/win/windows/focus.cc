// Keyboard focus, activation, the foreground window and mouse capture.

#include <unistd.h>

#include <algorithm>

#include "platform/win/windows/internal/thread_queue.h"
#include "platform/win/windows/internal/window_model.h"
#include "platform/win/windows/internal/window_ops.h"

using kelvo::win::DisplayMirror;
using kelvo::win::NotifyMirror;
using kelvo::win::WindowData;
using kelvo::win::WindowModel;

namespace {

WindowModel& Model() {
  return WindowModel::Get();
}

}  // namespace

using namespace kelvo::win;

// Focus is kept per thread: a caller sees null when another thread's window has it.
HWND GetFocus() {
  std::lock_guard lock(Model().mutex());
  return Model().focus(GetCurrentThreadId());
}

HWND SetFocus(HWND hwnd) {
  // Read before activation, which may itself move the focus. Null can mean failure or that nothing
  // had focus.
  const HWND previous = GetFocus();
  if (hwnd != nullptr) {
    {
      std::lock_guard lock(Model().mutex());
      const WindowData* window = Model().Find(hwnd);
      // A thread may focus only its own windows; a null hwnd skips this check and the activation,
      // and clears the focus.
      if (window == nullptr || !OwnedByCaller(*window))
        return nullptr;
    }
    const HWND root = GetAncestor(hwnd, GA_ROOT);
    // The top-level ancestor is activated before the child gets focus, and only if it is not
    // active already.
    if (GetActiveWindow() != root)
      Activate(root);
  }
  ApplyFocus(hwnd, false);
  return previous;
}

HWND GetActiveWindow() {
  std::lock_guard lock(Model().mutex());
  return Model().active(GetCurrentThreadId());
}

HWND SetActiveWindow(HWND hwnd) {
  const HWND previous = GetActiveWindow();
  if (!IsWindow(hwnd))
    return nullptr;
  Activate(hwnd);
  return previous;
}

HWND GetForegroundWindow() {
  std::lock_guard lock(Model().mutex());
  return Model().foreground();
}

BOOL SetForegroundWindow(HWND hwnd) {
  if (!IsWindow(hwnd) || hwnd == DesktopHandle())
    return FALSE;
  const HWND root = GetAncestor(hwnd, GA_ROOT);
  Activate(root);
  // Read again after activation. If focus is already on the root or inside it, say in a text
  // entry, it stays there; otherwise the root takes it.
  const HWND focus = GetFocus();
  if (focus == nullptr || (focus != root && !IsChild(root, focus)))
    ApplyFocus(root, false);
  return TRUE;
}

HWND GetCapture() {
  std::lock_guard lock(Model().mutex());
  return Model().capture(GetCurrentThreadId());
}

HWND SetCapture(HWND hwnd) {
  HWND previous = nullptr;
  {
    std::lock_guard lock(Model().mutex());
    previous = Model().capture(GetCurrentThreadId());
    // An unknown handle changes nothing and returns the present holder.
    if (Model().Find(hwnd) == nullptr)
      return previous;
    Model().set_capture(GetCurrentThreadId(), hwnd);
  }
  // Sent once the lock is released, since the window procedure may call GetCapture or other
  // functions that take it. Capturing the same window again sends nothing.
  if (previous != nullptr && previous != hwnd) {
    SendMessageW(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  }
  return previous;
}

BOOL ReleaseCapture() {
  HWND previous = nullptr;
  {
    std::lock_guard lock(Model().mutex());
    previous = Model().capture(GetCurrentThreadId());
    // Cleared before the message goes out, so a handler that asks already finds no capture. TRUE
    // is returned even if there was none to release.
    Model().set_capture(GetCurrentThreadId(), nullptr);
  }
  if (previous != nullptr)
    SendMessageW(previous, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
  return track != nullptr && (track->hwndTrack == nullptr || IsWindow(track->hwndTrack)) ? TRUE
                                                                                         : FALSE;
}
