/*
 * Puts a browser's GTK view into a window of its own class and tells the browser when that window
 * is destroyed from elsewhere. The browser pointer travels through the creation parameter into the
 * window's user data. Clearing that data is how this code destroys a window without the browser
 * being called back.
 */
#include "platform/engine/browser/view_window.h"

#include "platform/engine/browser/browser_impl.h"
#include "platform/win/windows/display/widget_host_gtk.h"
#include "platform/win/windows/winuser.h"

namespace kelvo::engine {
namespace {

constexpr char16_t kViewWindowClass[] = u"KelvoWebViewHost";

LRESULT ViewWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  } else if (message == WM_DESTROY) {
    auto* browser = reinterpret_cast<BrowserImpl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Cleared before the call, so the browser is told once at most.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    if (browser)
      browser->OnWindowDestroyed();
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

bool RegisterViewClass() {
  // Registration is tried once per process; a failure is remembered and makes each later
  // CreateViewWindow return null.
  static const bool registered = [] {
    WNDCLASSEXW wc;
    wc.lpfnWndProc = ViewWindowProc;
    wc.lpszClassName = kViewWindowClass;
    return RegisterClassExW(&wc) != 0;
  }();
  return registered;
}

}  // namespace

HWND CreateViewWindow(const CefWindowInfo& info, GtkWidget* view, BrowserImpl* browser) {
  if (!RegisterViewClass())
    return nullptr;
  DWORD style = info.style;
  int x = info.x, y = info.y, width = info.width, height = info.height;
  if (!info.parent_window) {
    // Without a parent the view gets a top-level window of its own.
    style = style ? (style & ~WS_CHILD) : (WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    // One unusable dimension resets all four values: 0 by 600 at 10, 10 takes the default place
    // and size.
    if (width <= 0 || height <= 0)
      x = y = width = height = CW_USEDEFAULT;
  } else {
    style |= WS_CHILD;
  }
  const std::u16string title = info.window_name.ToString16();
  HWND hwnd = CreateWindowExW(info.ex_style, kViewWindowClass, title.c_str(), style, x, y, width,
                              height, info.parent_window, nullptr, nullptr, browser);
  if (!hwnd)
    return nullptr;
  if (!AttachWidgetToWindow(hwnd, view)) {
    // The caller learns of the failure from the null result alone, not through OnWindowDestroyed
    // as well.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    DestroyWindow(hwnd);
    return nullptr;
  }
  gtk_widget_show(view);
  return hwnd;
}

void DestroyViewWindow(HWND hwnd) {
  if (!hwnd || !IsWindow(hwnd))
    return;
  // Must precede DestroyWindow, whose WM_DESTROY would otherwise call back into the browser.
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  DetachWidgetFromWindow(hwnd);
  DestroyWindow(hwnd);
}

}  // namespace kelvo::engine
