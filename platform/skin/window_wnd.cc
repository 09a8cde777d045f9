/*
 * Ties a C++ object to a native window. Create passes the object's pointer as the creation
 * parameter, CALLBACK_WndProc stores it in the window's user data at WM_NCCREATE, and later
 * messages find the object there and go to its virtual HandleMessage. WM_NCDESTROY cuts the link
 * again and ends with OnFinalMessage. hwnd_ is non-null only between those two messages, and most
 * methods test it before they touch the window.
 */
#include "platform/skin/window_wnd.h"

#include <algorithm>

#include "platform/skin/paint_manager_ui.h"
#include "platform/win/windows/icon_resource.h"
#include "platform/win/windows/modal_loop.h"

CWindowWnd::~CWindowWnd() {
  // A window that outlives its object would call into freed memory: detach it first.
  if (hwnd_ != nullptr && IsWindow(hwnd_)) {
    // With the user data cleared, the messages sent by DestroyWindow go to DefWindowProcW. The
    // derived part of the object is already destroyed here, so HandleMessage and OnFinalMessage
    // must not be called any more; neither runs for a window ended this way.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
}

bool CWindowWnd::RegisterWindowClass() {
  WNDCLASSEXW wc;
  wc.style = GetClassStyle();
  wc.lpfnWndProc = CALLBACK_WndProc;
  wc.hInstance = CPaintManagerUI::GetInstance();
  wc.lpszClassName = GetWindowClassName();
  if (RegisterClassExW(&wc) != 0)
    return true;
  // Registered before by another object of the same class: that is fine.
  WNDCLASSEXW existing;
  // Registration also fails when the name is taken, so success is decided by whether the class can
  // be found. Any other failure leaves the class unknown and gives false.
  return GetClassInfoExW(wc.hInstance, wc.lpszClassName, &existing) != FALSE;
}

HWND CWindowWnd::Create(HWND hwndParent,
                        LPCTSTR pstrName,
                        DWORD dwStyle,
                        DWORD dwExStyle,
                        const RECT& rc,
                        HMENU hMenu) {
  // Converts edges to a size: {100, 50, 500, 350} becomes position (100, 50) and size 400 by 300.
  return Create(hwndParent, pstrName, dwStyle, dwExStyle, rc.left, rc.top, rc.right - rc.left,
                rc.bottom - rc.top, hMenu);
}

HWND CWindowWnd::Create(HWND hwndParent,
                        LPCTSTR pstrName,
                        DWORD dwStyle,
                        DWORD dwExStyle,
                        int x,
                        int y,
                        int cx,
                        int cy,
                        HMENU hMenu) {
  // An object drives one window at a time; a second Create while the first window lives returns
  // null and leaves that window alone.
  if (hwnd_ != nullptr || GetWindowClassName() == nullptr || !RegisterWindowClass())
    return nullptr;
  HWND hwnd = CreateWindowExW(dwExStyle, GetWindowClassName(), pstrName, dwStyle, x, y, cx, cy,
                              hwndParent, hMenu, CPaintManagerUI::GetInstance(), this);
  // hwnd_ was set by WM_NCCREATE; a refused creation leaves it null again (WM_NCDESTROY).
  return hwnd != nullptr ? hwnd_ : nullptr;
}

void CWindowWnd::ShowWindow(bool bShow, bool bTakeFocus) {
  if (hwnd_ == nullptr)
    return;
  ::ShowWindow(hwnd_, bShow ? (bTakeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

UINT CWindowWnd::ShowModal() {
  if (hwnd_ == nullptr)
    return 0;
  ::ShowWindow(hwnd_, SW_SHOWNORMAL);
  // Blocks until the loop ends. A negative result, which has no meaning as a dialog result, is
  // reported as 0.
  const int result = RunModalLoop(hwnd_);
  return result < 0 ? 0 : static_cast<UINT>(result);
}

void CWindowWnd::Close(UINT nRet) {
  if (hwnd_ == nullptr || !IsWindow(hwnd_))
    return;
  // Posting instead of sending lets the caller, for example a button's click handler, finish
  // before the window is destroyed.
  PostMessageW(hwnd_, WM_CLOSE, static_cast<WPARAM>(nRet), 0);
}

void CWindowWnd::CenterWindow() {
  if (hwnd_ == nullptr)
    return;
  RECT rc{};
  GetWindowRect(hwnd_, &rc);
  MONITORINFO info;
  GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &info);
  const RECT area = info.rcWork;
  RECT center = area;
  HWND owner = GetWindow(hwnd_, GW_OWNER);
  if (owner != nullptr && IsWindowVisible(owner) && !IsIconic(owner))
    GetWindowRect(owner, &center);
  const int width = rc.right - rc.left;
  const int height = rc.bottom - rc.top;
  // Midpoint minus half the size: an owner from 100 to 900 has its centre at 500, so a window 400
  // wide starts at 300. The limits are then applied with the far edge first and the near edge
  // last: on an area ending at 1920, a start of 1700 is pulled back to 1520.
  int x = (center.left + center.right) / 2 - width / 2;
  int y = (center.top + center.bottom) / 2 - height / 2;
  // Keep it on the work area (its top-left corner wins when it is larger).
  x = std::max<int>(std::min<int>(x, area.right - width), area.left);
  y = std::max<int>(std::min<int>(y, area.bottom - height), area.top);
  // The size of -1 is ignored because of SWP_NOSIZE.
  SetWindowPos(hwnd_, nullptr, x, y, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWindowWnd::SetIcon(UINT nRes) {
  if (hwnd_ == nullptr)
    return;
  // Only the low 16 bits of nRes are used. Icons from LoadIconW are shared, so they are not
  // destroyed here.
  HICON icon =
      LoadIconW(CPaintManagerUI::GetResourceDll(), MAKEINTRESOURCEW(static_cast<WORD>(nRes)));
  if (icon == nullptr)
    return;  // no such resource: the window keeps the desktop's default icon
  ::SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  ::SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

// Sets the size of the client area; -1 keeps the current width or height.
void CWindowWnd::ResizeClient(int cx, int cy) {
  if (hwnd_ == nullptr)
    return;
  RECT rc{};
  if (!GetClientRect(hwnd_, &rc))
    return;
  if (cx != -1)
    rc.right = cx;
  if (cy != -1)
    rc.bottom = cy;
  // The rectangle grows outwards by the frame its styles imply, so left and top can turn negative
  // and the size must be taken as a difference. A 400 by 300 client with 8 pixel borders and 31 on
  // top becomes {-8, -31, 408, 308}, that is 416 by 339. No menu bar is counted.
  AdjustWindowRectEx(&rc, static_cast<DWORD>(GetWindowLongW(hwnd_, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(hwnd_, GWL_EXSTYLE)));
  SetWindowPos(hwnd_, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top,
               SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

LRESULT CWindowWnd::SendMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return ::SendMessageW(hwnd_, uMsg, wParam, lParam);
}

// Returns without waiting for the message to be handled; the result only tells whether it was
// queued.
LRESULT CWindowWnd::PostMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return ::PostMessageW(hwnd_, uMsg, wParam, lParam);
}

LRESULT CWindowWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd_, uMsg, wParam, lParam);
}

void CWindowWnd::OnFinalMessage(HWND /*hWnd*/) {}

// Messages that arrive before WM_NCCREATE find no object and get default processing.
LRESULT CWindowWnd::CALLBACK_WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  CWindowWnd* self = nullptr;
  if (uMsg == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    self = static_cast<CWindowWnd*>(create->lpCreateParams);
    if (self != nullptr) {
      // Set before HandleMessage sees WM_NCCREATE, so handlers can use hwnd_ during creation,
      // before CreateWindowExW has returned.
      self->hwnd_ = hWnd;
      SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
  } else {
    self = reinterpret_cast<CWindowWnd*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    // WM_NCDESTROY is not given to HandleMessage. The order matters: default processing first,
    // then the links are cut, and OnFinalMessage last, since it may delete the object. After that
    // call only the local result is used.
    if (uMsg == WM_NCDESTROY && self != nullptr) {
      const LRESULT result = DefWindowProcW(hWnd, uMsg, wParam, lParam);
      SetWindowLongPtrW(hWnd, GWLP_USERDATA, 0);
      self->hwnd_ = nullptr;
      self->OnFinalMessage(hWnd);
      return result;
    }
  }
  if (self != nullptr)
    return self->HandleMessage(uMsg, wParam, lParam);
  return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}
