// Window longs: styles, the window procedure, the user data and the other GWL_ slots.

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
  bool unmaximized = false;
  {
    std::lock_guard lock(Model().mutex());
    WindowData* window = Model().Find(hwnd);
    if (window == nullptr)
      return 0;
    old_style = window->style;
    old_ex = window->ex_style;
    switch (index) {
      case GWL_STYLE:
        old = static_cast<LONG_PTR>(GetWindowLongPtrW(hwnd, GWL_STYLE));
        // Minimised and maximised are states of the model. As on Windows, the maximised bit
        // is the state: a program that takes a window to full screen clears it and places the
        // window itself, and the window no longer counts as zoomed (nor comes back maximised).
        // Setting the bit marks the window maximised where it stands. A minimised window keeps
        // what its restore will do.
        if (!window->minimized) {
          const bool maximize = (static_cast<DWORD>(value) & WS_MAXIMIZE) != 0;
          if (maximize && !window->maximized)
            window->normal = window->rect;
          unmaximized = window->maximized && !maximize;
          window->maximized = maximize && window->parent == nullptr;
        }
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
  // A window the window manager maximised leaves that state with the model's.
  if (unmaximized)
    NotifyMirror(hwnd, DisplayMirror::Change::kRestore);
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
