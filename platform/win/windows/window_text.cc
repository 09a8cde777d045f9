// Window titles and texts.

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

// Reads window texts straight from the shared model under its mutex, but changes them by sending
// WM_SETTEXT, so the window procedure takes part.
WindowModel& Model() {
  return WindowModel::Get();
}

}  // namespace

using namespace kelvo::win;

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int max_count) {
  std::lock_guard lock(Model().mutex());
  const WindowData* window = Model().Find(hwnd);
  if (window == nullptr) {
    // An unknown window still leaves an empty string in a buffer with room for it.
    if (buffer != nullptr && max_count > 0)
      buffer[0] = 0;
    return 0;
  }
  return CopyWindowText(window->text, buffer, max_count);
}

// Leaves out the terminator, so a buffer for GetWindowTextW needs one more character.
int GetWindowTextLengthW(HWND hwnd) {
  std::lock_guard lock(Model().mutex());
  const WindowData* window = Model().Find(hwnd);
  return window != nullptr ? static_cast<int>(window->text.size()) : 0;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (!IsWindow(hwnd))
    return FALSE;
  // The result is the window procedure's answer, with zero reported as FALSE.
  return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0 ? TRUE : FALSE;
}
