// Window position and size, placement, and coordinate conversions.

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

BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
  RECT rect;
  bool toplevel = false;
  bool visible = false;
  {
    std::lock_guard lock(Model().mutex());
    WindowData* window = Model().Find(hwnd);
    if (window == nullptr)
      return FALSE;
    rect = window->rect;
    toplevel = window->parent == nullptr;
    visible = (window->style & WS_VISIBLE) != 0;
  }
  if ((flags & SWP_NOMOVE) == 0) {
    OffsetRect(&rect, x - rect.left, y - rect.top);
  }
  if ((flags & SWP_NOSIZE) == 0) {
    rect.right = rect.left + std::max(0, cx);
    rect.bottom = rect.top + std::max(0, cy);
  }
  const bool restack = (flags & SWP_NOZORDER) == 0;
  if (restack) {
    std::lock_guard lock(Model().mutex());
    Model().Restack(hwnd, insert_after);
    if (toplevel)
      Model().LiftOwned(hwnd);
  }
  if ((flags & SWP_FRAMECHANGED) != 0) {
    RecalcClient(hwnd);
    NotifyMirror(hwnd, DisplayMirror::Change::kStyle);
  }
  SetPlacement(hwnd, rect);
  if (restack)
    NotifyMirror(hwnd, DisplayMirror::Change::kZOrder);
  const bool activate = (flags & SWP_NOACTIVATE) == 0;
  if ((flags & SWP_SHOWWINDOW) != 0) {
    SetVisible(hwnd, true, activate);
  } else if ((flags & SWP_HIDEWINDOW) != 0) {
    SetVisible(hwnd, false, false);
  } else if (restack && activate && toplevel && visible) {
    Activate(hwnd);
  }
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL BringWindowToTop(HWND hwnd) {
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
  if (placement == nullptr)
    return FALSE;
  std::lock_guard lock(Model().mutex());
  const WindowData* window = Model().Find(hwnd);
  if (window == nullptr)
    return FALSE;
  placement->showCmd = window->minimized                   ? SW_SHOWMINIMIZED
                       : window->maximized                 ? SW_SHOWMAXIMIZED
                       : (window->style & WS_VISIBLE) != 0 ? SW_SHOWNORMAL
                                                           : SW_HIDE;
  placement->rcNormalPosition =
      (window->minimized || window->maximized) ? window->normal : window->rect;
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  if (rect == nullptr)
    return FALSE;
  if (hwnd == DesktopHandle()) {
    *rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return TRUE;
  }
  std::lock_guard lock(Model().mutex());
  const WindowData* window = Model().Find(hwnd);
  if (window == nullptr)
    return FALSE;
  *rect = Model().ScreenRect(*window);
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  if (rect == nullptr)
    return FALSE;
  if (hwnd == DesktopHandle())
    return GetWindowRect(hwnd, rect);
  std::lock_guard lock(Model().mutex());
  const WindowData* window = Model().Find(hwnd);
  if (window == nullptr)
    return FALSE;
  *rect = RECT{0, 0, window->client.right - window->client.left,
               window->client.bottom - window->client.top};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  if (point == nullptr)
    return FALSE;
  if (hwnd == DesktopHandle())
    return TRUE;
  std::lock_guard lock(Model().mutex());
  const WindowData* window = Model().Find(hwnd);
  if (window == nullptr)
    return FALSE;
  const POINT origin = Model().ClientOrigin(*window);
  point->x += origin.x;
  point->y += origin.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  if (point == nullptr)
    return FALSE;
  if (hwnd == DesktopHandle())
    return TRUE;
  std::lock_guard lock(Model().mutex());
  const WindowData* window = Model().Find(hwnd);
  if (window == nullptr)
    return FALSE;
  const POINT origin = Model().ClientOrigin(*window);
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  POINT a;
  POINT b;
  if (from != nullptr && !ClientToScreen(from, &a))
    return 0;
  if (to != nullptr && !ClientToScreen(to, &b))
    return 0;
  const LONG dx = a.x - b.x;
  const LONG dy = a.y - b.y;
  for (UINT i = 0; points != nullptr && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  return static_cast<int>(MAKELPARAM(static_cast<WORD>(dx), static_cast<WORD>(dy)));
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD, BOOL, DWORD) {
  // The window manager draws frames outside our windows: window and client rectangles match.
  return rect != nullptr ? TRUE : FALSE;
}
