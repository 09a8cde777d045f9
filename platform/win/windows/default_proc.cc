// Default window processing.

#include "platform/win/windows/internal/window_model.h"
#include "platform/win/windows/internal/window_ops.h"
#include "platform/win/windows/modal_loop.h"

using kelvo::win::WindowData;
using kelvo::win::WindowModel;

namespace {

// Gives the default answer for messages a window procedure passes on: some get a fixed result,
// others read or change the window's record in the shared WindowModel, and system commands become
// ShowWindow or WM_CLOSE calls. Each handler that touches the model finds the record by handle
// under the model's mutex and answers zero when there is none. Closing runs in steps, from Alt+F4
// through SC_CLOSE and WM_CLOSE to DestroyWindow, and the sent messages let the window's own
// procedure step in.
LRESULT DefaultHitTest(HWND hwnd, POINT screen) {
  auto& model = WindowModel::Get();
  std::lock_guard lock(model.mutex());
  const WindowData* window = model.Find(hwnd);
  if (window == nullptr)
    return HTNOWHERE;
  const RECT rect = model.ScreenRect(*window);
  if (!PtInRect(&rect, screen))
    return HTNOWHERE;
  const POINT origin = model.ClientOrigin(*window);
  // Moves the client size to its screen origin: origin (108, 130) with a 400 by 300 client gives
  // {108, 130, 508, 430}. PtInRect leaves out the right and bottom edges, so x = 508 is already
  // outside.
  const RECT client{origin.x, origin.y, origin.x + window->client.right - window->client.left,
                    origin.y + window->client.bottom - window->client.top};
  if (PtInRect(&client, screen))
    return HTCLIENT;
  // WS_CAPTION is two style bits, so a plain nonzero test would also accept a window that has only
  // WS_BORDER.
  if ((window->style & WS_CAPTION) == WS_CAPTION && screen.y < client.top)
    return HTCAPTION;
  return HTBORDER;
}

}  // namespace

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_NCCREATE:
      return TRUE;
    case WM_NCCALCSIZE:
      return 0;  // the client area is the whole window
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SETTEXT: {
      {
        auto& model = WindowModel::Get();
        std::lock_guard lock(model.mutex());
        WindowData* window = model.Find(hwnd);
        if (window == nullptr)
          return FALSE;
        window->text = kelvo::win::ToU16(reinterpret_cast<LPCWSTR>(lparam));
      }
      // Runs after the inner block has released the model's mutex, so the mirror is not notified
      // with it held.
      kelvo::win::NotifyMirror(hwnd, kelvo::win::DisplayMirror::Change::kText);
      return TRUE;
    }
    case WM_SETICON: {
      if (wparam != ICON_SMALL && wparam != ICON_BIG)
        return 0;
      HICON previous = nullptr;
      {
        auto& model = WindowModel::Get();
        std::lock_guard lock(model.mutex());
        WindowData* window = model.Find(hwnd);
        if (window == nullptr)
          return 0;
        HICON& slot = wparam == ICON_BIG ? window->icon_big : window->icon_small;
        previous = slot;
        slot = reinterpret_cast<HICON>(lparam);
      }
      kelvo::win::NotifyMirror(hwnd, kelvo::win::DisplayMirror::Change::kIcon);
      // The replaced handle goes back to the sender; nothing here destroys it.
      return reinterpret_cast<LRESULT>(previous);
    }
    case WM_GETICON: {
      auto& model = WindowModel::Get();
      std::lock_guard lock(model.mutex());
      const WindowData* window = model.Find(hwnd);
      if (window == nullptr)
        return 0;
      HICON icon = nullptr;
      if (wparam == ICON_BIG) {
        icon = window->icon_big;
      } else if (wparam == ICON_SMALL) {
        icon = window->icon_small;
      } else if (wparam == ICON_SMALL2) {
        // The small icon, or the big one the system would scale down.
        icon = window->icon_small != nullptr ? window->icon_small : window->icon_big;
      }
      return reinterpret_cast<LRESULT>(icon);
    }
    case WM_GETTEXT:
      return GetWindowTextW(hwnd, reinterpret_cast<LPWSTR>(lparam), static_cast<int>(wparam));
    case WM_GETTEXTLENGTH:
      return GetWindowTextLengthW(hwnd);
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Nothing is drawn, but the BeginPaint and EndPaint pair marks the update region as painted.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 0;
    case WM_NCHITTEST:
      // The macros keep the sign, so a point left of or above the screen origin stays negative: a
      // low word of 0xFFF6 is x = -10.
      return DefaultHitTest(hwnd, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
    case WM_MOUSEACTIVATE:
      return MA_ACTIVATE;
    case WM_NCACTIVATE:
      return TRUE;
    case WM_SETCURSOR: {
      // The low word of lparam is the hit-test code; outside the client area, or without a window
      // cursor, FALSE reports that no cursor was set.
      if (LOWORD(static_cast<std::uintptr_t>(lparam)) == HTCLIENT) {
        HCURSOR cursor = nullptr;
        {
          auto& model = WindowModel::Get();
          std::lock_guard lock(model.mutex());
          if (const WindowData* window = model.Find(hwnd))
            cursor = window->cursor;
        }
        if (cursor != nullptr) {
          SetCursor(cursor);
          return TRUE;
        }
      }
      return FALSE;
    }
    case WM_SYSCOMMAND:
      // The low four bits of a system command are reserved for the system, so 0xF032 must still
      // match SC_MAXIMIZE (0xF030).
      switch (wparam & 0xFFF0U) {
        case SC_MINIMIZE:
          ShowWindow(hwnd, SW_MINIMIZE);
          return 0;
        case SC_MAXIMIZE:
          ShowWindow(hwnd, SW_MAXIMIZE);
          return 0;
        case SC_RESTORE:
          ShowWindow(hwnd, SW_RESTORE);
          return 0;
        case SC_CLOSE:
          SendMessageW(hwnd, WM_CLOSE, 0, 0);
          return 0;
        default:
          return 0;
      }
    case WM_SYSKEYDOWN:
      if (wparam == static_cast<WPARAM>(VK_F4)) {
        // The key may arrive at a focused child, so the close command goes to its top-level
        // window.
        SendMessageW(GetAncestor(hwnd, GA_ROOT), WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    default:
      return 0;
  }
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return proc != nullptr ? proc(hwnd, message, wparam, lparam) : 0;
}
