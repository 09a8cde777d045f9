#include "src/browser/cef_temp_wnd.h"

HWND CCEFTempWnd::HiddenParent() {
  // A bare window without an object behind it: nothing has to outlive the window layer at exit.
  static HWND window = nullptr;
  if (window != nullptr && IsWindow(window))
    return window;
  static const bool registered = [] {
    WNDCLASSEXW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc) != 0;
  }();
  if (!registered)
    return nullptr;
  window = CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, u"", WS_POPUP, 0, 0, 1, 1, nullptr,
                           nullptr, nullptr, nullptr);
  return window;
}
