// The modal loop of a window.

#include "platform/win/windows/modal_loop.h"
#include "platform/win/windows/internal/window_model.h"
#include "platform/win/windows/internal/window_ops.h"

using kelvo::win::WindowData;
using kelvo::win::WindowModel;

int RunModalLoop(HWND hwnd) {
  if (!IsWindow(hwnd))
    return -1;
  const HWND owner = GetWindow(hwnd, GW_OWNER);
  const bool disabled_owner = owner != nullptr && IsWindowEnabled(owner);
  if (disabled_owner)
    EnableWindow(owner, FALSE);
  int result = 0;
  MSG msg;
  for (;;) {
    if (!IsWindow(hwnd))
      break;
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      // WM_QUIT ends every loop; the outer loop must see it too.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (got < 0)
      break;
    if (msg.hwnd == hwnd && msg.message == WM_CLOSE) {
      result = static_cast<int>(msg.wParam);
      // The owner is enabled before the modal window goes, so that activation returns to it.
      if (disabled_owner && IsWindow(owner))
        EnableWindow(owner, TRUE);
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (disabled_owner && IsWindow(owner)) {
    EnableWindow(owner, TRUE);
    if (IsWindowVisible(owner))
      SetForegroundWindow(owner);
  }
  return result;
}
