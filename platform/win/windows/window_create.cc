// Classes, creation and destruction, show states, placement and window longs.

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

constexpr int kDefaultX = 100;
constexpr int kDefaultY = 100;
constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 600;

}  // namespace

using namespace kelvo::win;

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  if (wc == nullptr || wc->lpszClassName == nullptr || wc->lpfnWndProc == nullptr)
    return 0;
  WindowClassData data;
  data.name = wc->lpszClassName;
  data.proc = wc->lpfnWndProc;
  data.style = wc->style;
  data.instance = wc->hInstance;
  data.cursor = wc->hCursor;
  data.background = wc->hbrBackground;
  data.icon = wc->hIcon;
  data.wnd_extra = std::max(0, wc->cbWndExtra);
  std::lock_guard lock(Model().mutex());
  return Model().AddClass(std::move(data));
}

ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (wc == nullptr)
    return 0;
  WNDCLASSEXW ex;
  ex.style = wc->style;
  ex.lpfnWndProc = wc->lpfnWndProc;
  ex.cbWndExtra = wc->cbWndExtra;
  ex.hInstance = wc->hInstance;
  ex.hIcon = wc->hIcon;
  ex.hCursor = wc->hCursor;
  ex.hbrBackground = wc->hbrBackground;
  ex.lpszClassName = wc->lpszClassName;
  return RegisterClassExW(&ex);
}

BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE) {
  if (class_name == nullptr)
    return FALSE;
  std::lock_guard lock(Model().mutex());
  return Model().RemoveClass(class_name) ? TRUE : FALSE;
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR class_name, WNDCLASSEXW* out) {
  if (class_name == nullptr || out == nullptr)
    return FALSE;
  std::lock_guard lock(Model().mutex());
  const WindowClassData* data = Model().FindClass(class_name);
  if (data == nullptr)
    return FALSE;
  out->style = data->style;
  out->lpfnWndProc = data->proc;
  out->cbWndExtra = data->wnd_extra;
  out->hInstance = data->instance;
  out->hIcon = data->icon;
  out->hCursor = data->cursor;
  out->hbrBackground = data->background;
  out->lpszClassName = class_name;
  return TRUE;
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int max_count) {
  std::lock_guard lock(Model().mutex());
  const WindowData* window = Model().Find(hwnd);
  if (window == nullptr)
    return 0;
  return CopyWindowText(window->class_name, buffer, max_count);
}

HWND CreateWindowExW(DWORD ex_style,
                     LPCWSTR class_name,
                     LPCWSTR window_name,
                     DWORD style,
                     int x,
                     int y,
                     int width,
                     int height,
                     HWND parent,
                     HMENU menu,
                     HINSTANCE instance,
                     LPVOID param) {
  if (class_name == nullptr)
    return nullptr;
  EnsureDisplay();
  ThreadQueue& queue = ThreadQueue::Current();
  const bool child = (style & WS_CHILD) != 0;
  auto window = std::make_unique<WindowData>();
  {
    std::lock_guard lock(Model().mutex());
    const WindowClassData* cls = Model().FindClass(class_name);
    if (cls == nullptr)
      return nullptr;
    if (parent == HWND_MESSAGE)
      parent = nullptr;
    if (parent != nullptr && Model().Find(parent) == nullptr)
      return nullptr;
    if (child && parent == nullptr)
      return nullptr;
    window->hwnd = Model().NewHandle();
    window->class_name = cls->name;
    window->class_style = cls->style;
    window->proc = cls->proc;
    window->cursor = cls->cursor;
    window->extra.assign(
        (static_cast<std::size_t>(cls->wnd_extra) + sizeof(LONG_PTR) - 1) / sizeof(LONG_PTR), 0);
  }
  if (x == CW_USEDEFAULT) {
    x = child ? 0 : kDefaultX;
    y = child ? 0 : kDefaultY;
  }
  if (width == CW_USEDEFAULT) {
    width = child ? 0 : kDefaultWidth;
    height = child ? 0 : kDefaultHeight;
  }
  width = std::max(0, width);
  height = std::max(0, height);
  const HWND hwnd = window->hwnd;
  window->style = style & ~(WS_VISIBLE | WS_MAXIMIZE | WS_MINIMIZE);
  window->ex_style = ex_style;
  window->text = ToU16(window_name);
  window->rect = RECT{x, y, x + width, y + height};
  window->client = RECT{0, 0, width, height};
  window->normal = window->rect;
  window->instance = instance;
  window->thread_id = queue.thread_id();
  window->id = child ? static_cast<LONG_PTR>(reinterpret_cast<std::uintptr_t>(menu)) : 0;
  window->mirrored = GetDisplayMirror() != nullptr && queue.thread_id() == DisplayThread();
  {
    std::lock_guard lock(Model().mutex());
    if (child) {
      window->parent = parent;
      if (WindowData* p = Model().Find(parent))
        InsertFirst(p->children, hwnd);
    } else {
      window->owner = parent != nullptr ? Model().RootOf(parent) : nullptr;
    }
    Model().Add(std::move(window));
    if (!child)
      Model().Restack(hwnd, HWND_TOP);
  }
  NotifyMirror(hwnd, DisplayMirror::Change::kCreated);

  CREATESTRUCTW cs;
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.cx = width;
  cs.cy = height;
  cs.x = x;
  cs.y = y;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = window_name;
  cs.lpszClass = class_name;
  cs.dwExStyle = ex_style;

  if (!child) {
    const MINMAXINFO info = QueryMinMax(hwnd);
    std::lock_guard lock(Model().mutex());
    if (WindowData* w = Model().Find(hwnd)) {
      // A new top-level never starts larger than its maximum tracking size.
      w->rect.right = w->rect.left + std::min<LONG>(width, info.ptMaxTrackSize.x);
      w->rect.bottom = w->rect.top + std::min<LONG>(height, info.ptMaxTrackSize.y);
      w->client = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
      w->normal = w->rect;
    }
  }
  if (SendMessageW(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) == 0) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  RecalcClient(hwnd);
  if (SendMessageW(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  if (!IsWindow(hwnd))
    return nullptr;
  NotifyMirror(hwnd, DisplayMirror::Change::kGeometry);
  SendMoveAndSize(hwnd, true, true);
  if ((style & WS_MAXIMIZE) != 0) {
    ShowWindow(hwnd, SW_SHOWMAXIMIZED);
  } else if ((style & WS_MINIMIZE) != 0) {
    ShowWindow(hwnd, SW_SHOWMINIMIZED);
  } else if ((style & WS_VISIBLE) != 0) {
    ShowWindow(hwnd, SW_SHOW);
  }
  return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
  std::vector<HWND> owned;
  HWND owner = nullptr;
  bool was_active = false;
  const DWORD thread = GetCurrentThreadId();
  {
    std::lock_guard lock(Model().mutex());
    WindowData* window = Model().Find(hwnd);
    if (window == nullptr || !OwnedByCaller(*window))
      return FALSE;
    if (window->destroying)
      return TRUE;
    std::vector<HWND> pending{hwnd};
    while (!pending.empty()) {
      WindowData* w = Model().Find(pending.back());
      pending.pop_back();
      if (w == nullptr)
        continue;
      w->destroying = true;
      pending.insert(pending.end(), w->children.begin(), w->children.end());
    }
    for (HWND other : Model().toplevels()) {
      const WindowData* w = Model().Find(other);
      if (w != nullptr && w->owner == hwnd)
        owned.push_back(other);
    }
    owner = window->owner;
    was_active = Model().active(thread) == hwnd;
  }
  // Owned windows go first, as on Windows.
  for (HWND other : owned)
    DestroyWindow(other);
  {
    const HWND focus = GetFocus();
    if (focus != nullptr && (focus == hwnd || IsChild(hwnd, focus)))
      ApplyFocus(nullptr, false);
  }
  DestroyTree(hwnd);
  FinalTree(hwnd);
  if (was_active && owner != nullptr && IsWindow(owner) && IsWindowVisible(owner) &&
      IsWindowEnabled(owner)) {
    Activate(owner);
    ApplyFocus(owner, false);
  }
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  if (hwnd == DesktopHandle())
    return TRUE;
  std::lock_guard lock(Model().mutex());
  return Model().Find(hwnd) != nullptr ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  std::lock_guard lock(Model().mutex());
  const WindowData* window = Model().Find(hwnd);
  return window != nullptr && Model().IsVisibleChain(*window) ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  std::lock_guard lock(Model().mutex());
  const WindowData* window = Model().Find(hwnd);
  return window != nullptr && (window->style & WS_DISABLED) == 0 ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  bool was_disabled = false;
  {
    std::lock_guard lock(Model().mutex());
    WindowData* window = Model().Find(hwnd);
    if (window == nullptr)
      return FALSE;
    was_disabled = (window->style & WS_DISABLED) != 0;
    if (was_disabled == !enable)
      return was_disabled ? TRUE : FALSE;
    window->style = enable ? (window->style & ~WS_DISABLED) : (window->style | WS_DISABLED);
  }
  if (!enable) {
    const HWND focus = GetFocus();
    if (focus != nullptr && (focus == hwnd || IsChild(hwnd, focus)))
      ApplyFocus(nullptr, false);
  }
  SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  NotifyMirror(hwnd, DisplayMirror::Change::kEnabled);
  return was_disabled ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
  std::lock_guard lock(Model().mutex());
  const WindowData* window = Model().Find(hwnd);
  return window != nullptr && window->maximized ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
  std::lock_guard lock(Model().mutex());
  const WindowData* window = Model().Find(hwnd);
  return window != nullptr && window->minimized ? TRUE : FALSE;
}

BOOL IsChild(HWND parent, HWND hwnd) {
  std::lock_guard lock(Model().mutex());
  const WindowData* window = Model().Find(hwnd);
  while (window != nullptr && window->parent != nullptr) {
    if (window->parent == parent)
      return TRUE;
    window = Model().Find(window->parent);
  }
  return FALSE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* process_id) {
  std::lock_guard lock(Model().mutex());
  const WindowData* window = Model().Find(hwnd);
  if (window == nullptr)
    return 0;
  if (process_id != nullptr)
    *process_id = static_cast<DWORD>(getpid());
  return window->thread_id;
}

BOOL ShowWindow(HWND hwnd, int cmd) {
  bool was_visible = false;
  bool minimized = false;
  bool maximized = false;
  bool toplevel = false;
  {
    std::lock_guard lock(Model().mutex());
    WindowData* window = Model().Find(hwnd);
    if (window == nullptr)
      return FALSE;
    was_visible = (window->style & WS_VISIBLE) != 0;
    minimized = window->minimized;
    maximized = window->maximized;
    toplevel = window->parent == nullptr;
  }
  auto save_normal = [&] {
    std::lock_guard lock(Model().mutex());
    WindowData* window = Model().Find(hwnd);
    if (window != nullptr && !window->minimized && !window->maximized) {
      window->normal = window->rect;
    }
  };
  auto restore = [&] {
    RECT normal;
    {
      std::lock_guard lock(Model().mutex());
      WindowData* window = Model().Find(hwnd);
      if (window == nullptr)
        return;
      window->minimized = false;
      window->maximized = false;
      normal = window->normal;
    }
    NotifyMirror(hwnd, DisplayMirror::Change::kRestore);
    SetPlacement(hwnd, normal);
    if (minimized)
      SendMoveAndSize(hwnd, false, true);
  };
  switch (cmd) {
    case SW_HIDE:
      SetVisible(hwnd, false, false);
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
      if (minimized || maximized)
        restore();
      SetVisible(hwnd, true, true);
      break;
    case SW_SHOWNOACTIVATE:
      if (minimized || maximized)
        restore();
      SetVisible(hwnd, true, false);
      break;
    case SW_SHOW:
      SetVisible(hwnd, true, true);
      break;
    case SW_SHOWNA:
      SetVisible(hwnd, true, false);
      break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE: {
      if (!minimized) {
        save_normal();
        {
          std::lock_guard lock(Model().mutex());
          if (WindowData* window = Model().Find(hwnd))
            window->minimized = true;
        }
        SetVisible(hwnd, true, false);
        NotifyMirror(hwnd, DisplayMirror::Change::kMinimize);
        SendMoveAndSize(hwnd, false, true);
        const DWORD thread = GetCurrentThreadId();
        HWND focus = GetFocus();
        {
          std::lock_guard lock(Model().mutex());
          if (Model().active(thread) == hwnd)
            Model().set_active(thread, nullptr);
        }
        if (focus != nullptr && (focus == hwnd || IsChild(hwnd, focus)))
          ApplyFocus(nullptr, false);
      } else {
        SetVisible(hwnd, true, false);
      }
      break;
    }
    case SW_SHOWMAXIMIZED: {
      if (!toplevel) {
        SetVisible(hwnd, true, true);
        break;
      }
      save_normal();
      const MINMAXINFO info = QueryMinMax(hwnd);
      MONITORINFO mi;
      GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi);
      const LONG w = std::min(info.ptMaxSize.x, info.ptMaxTrackSize.x);
      const LONG h = std::min(info.ptMaxSize.y, info.ptMaxTrackSize.y);
      const RECT rect{mi.rcWork.left + info.ptMaxPosition.x, mi.rcWork.top + info.ptMaxPosition.y,
                      mi.rcWork.left + info.ptMaxPosition.x + w,
                      mi.rcWork.top + info.ptMaxPosition.y + h};
      {
        std::lock_guard lock(Model().mutex());
        if (WindowData* window = Model().Find(hwnd)) {
          window->maximized = true;
          window->minimized = false;
        }
      }
      if (minimized)
        NotifyMirror(hwnd, DisplayMirror::Change::kRestore);
      SetPlacement(hwnd, rect);
      // Coming back from minimised to maximised is a size change too.
      if (!maximized || minimized)
        SendMoveAndSize(hwnd, false, true);
      SetVisible(hwnd, true, true);
      break;
    }
    default:
      SetVisible(hwnd, true, true);
      break;
  }
  return was_visible ? TRUE : FALSE;
}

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

LONG GetWindowLongW(HWND hwnd, int index) {
  return static_cast<LONG>(GetWindowLongPtrW(hwnd, index));
}

LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
  if (index == GWL_STYLE || index == GWL_EXSTYLE) {
    // Style words are unsigned bit sets; keep the high bit without sign extension.
    return static_cast<LONG>(
        SetWindowLongPtrW(hwnd, index, static_cast<LONG_PTR>(static_cast<DWORD>(value))));
  }
  return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  std::lock_guard lock(Model().mutex());
  const WindowData* window = Model().Find(hwnd);
  if (window == nullptr)
    return 0;
  switch (index) {
    case GWL_STYLE: {
      DWORD style = window->style;
      if (window->minimized)
        style |= WS_MINIMIZE;
      if (window->maximized)
        style |= WS_MAXIMIZE;
      return static_cast<LONG_PTR>(style);
    }
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(window->ex_style);
    case GWLP_USERDATA:
      return window->user_data;
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(window->proc);
    case GWLP_ID:
      return window->id;
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(window->instance);
    case GWLP_HWNDPARENT:
      return reinterpret_cast<LONG_PTR>(window->parent != nullptr ? window->parent : window->owner);
    default:
      break;
  }
  if (index >= 0 && static_cast<std::size_t>(index) / sizeof(LONG_PTR) < window->extra.size()) {
    return window->extra[static_cast<std::size_t>(index) / sizeof(LONG_PTR)];
  }
  return 0;
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  LONG_PTR old = 0;
  DWORD old_style = 0;
  DWORD new_style = 0;
  DWORD old_ex = 0;
  DWORD new_ex = 0;
  {
    std::lock_guard lock(Model().mutex());
    WindowData* window = Model().Find(hwnd);
    if (window == nullptr)
      return 0;
    old_style = window->style;
    old_ex = window->ex_style;
    switch (index) {
      case GWL_STYLE:
        old = static_cast<LONG_PTR>(window->style);
        // Minimised and maximised are states of the model, not bits one sets.
        window->style = static_cast<DWORD>(value) & ~(WS_MINIMIZE | WS_MAXIMIZE);
        break;
      case GWL_EXSTYLE:
        old = static_cast<LONG_PTR>(window->ex_style);
        window->ex_style = static_cast<DWORD>(value);
        break;
      case GWLP_USERDATA:
        old = window->user_data;
        window->user_data = value;
        break;
      case GWLP_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(window->proc);
        if (value != 0)
          window->proc = reinterpret_cast<WNDPROC>(value);
        break;
      case GWLP_ID:
        old = window->id;
        window->id = value;
        break;
      case GWLP_HINSTANCE:
        old = reinterpret_cast<LONG_PTR>(window->instance);
        window->instance = reinterpret_cast<HINSTANCE>(value);
        break;
      case GWLP_HWNDPARENT:
        if (window->parent == nullptr) {
          old = reinterpret_cast<LONG_PTR>(window->owner);
          const HWND owner = reinterpret_cast<HWND>(value);
          window->owner = owner != nullptr && owner != hwnd ? Model().RootOf(owner) : nullptr;
        }
        break;
      default:
        if (index >= 0 &&
            static_cast<std::size_t>(index) / sizeof(LONG_PTR) < window->extra.size()) {
          LONG_PTR& slot = window->extra[static_cast<std::size_t>(index) / sizeof(LONG_PTR)];
          old = slot;
          slot = value;
        }
        return old;
    }
    new_style = window->style;
    new_ex = window->ex_style;
  }
  if (index == GWL_STYLE && old_style != new_style) {
    if ((old_style ^ new_style) & WS_VISIBLE)
      NotifyMirror(hwnd, DisplayMirror::Change::kVisibility);
    if ((old_style ^ new_style) & WS_DISABLED)
      NotifyMirror(hwnd, DisplayMirror::Change::kEnabled);
    NotifyMirror(hwnd, DisplayMirror::Change::kStyle);
  }
  if (index == GWL_EXSTYLE && old_ex != new_ex) {
    if ((old_ex ^ new_ex) & WS_EX_TOPMOST) {
      SetWindowPos(hwnd, (new_ex & WS_EX_TOPMOST) != 0 ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    NotifyMirror(hwnd, DisplayMirror::Change::kStyle);
  }
  if (index == GWLP_HWNDPARENT)
    NotifyMirror(hwnd, DisplayMirror::Change::kParent);
  return old;
}
