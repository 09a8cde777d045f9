// Showing, hiding, minimising, maximising, enabling: the state of a window.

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

// As on Windows, the popups a window owns (its shadow, say) go with it when it is minimised and
// come back when it is restored; popups that were hidden before stay hidden.
void HidePopupsOfMinimised(HWND owner) {
  // Gathered under the lock and hidden after it, because SetVisible locks the model itself and
  // sends messages. Only direct popups are taken, not popups owned by those.
  std::vector<HWND> shown;
  {
    std::lock_guard lock(Model().mutex());
    for (HWND top : Model().toplevels()) {
      WindowData* window = Model().Find(top);
      if (window != nullptr && window->owner == owner && (window->style & WS_VISIBLE) != 0) {
        window->hidden_with_owner = true;
        shown.push_back(top);
      }
    }
  }
  for (HWND popup : shown)
    kelvo::win::SetVisible(popup, false, false);
}

void ShowPopupsOfRestored(HWND owner) {
  std::vector<HWND> hidden;
  {
    std::lock_guard lock(Model().mutex());
    for (HWND top : Model().toplevels()) {
      WindowData* window = Model().Find(top);
      if (window != nullptr && window->owner == owner && window->hidden_with_owner) {
        // The mark is used up here, so a popup hidden on its own later is not brought back by the
        // next restore.
        window->hidden_with_owner = false;
        hidden.push_back(top);
      }
    }
  }
  // Shown without activation, so the popups do not take it from their owner.
  for (HWND popup : hidden)
    kelvo::win::SetVisible(popup, true, false);
}

}  // namespace

using namespace kelvo::win;

BOOL IsWindowVisible(HWND hwnd) {
  std::lock_guard lock(Model().mutex());
  const WindowData* window = Model().Find(hwnd);
  return window != nullptr && Model().IsVisibleChain(*window) ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  std::lock_guard lock(Model().mutex());
  const WindowData* window = Model().Find(hwnd);
  // Looks at the window's own flag only; a disabled parent does not count.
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
    // Nothing changes when the state is already as asked, so no WM_ENABLE is sent. Enabling an
    // enabled window compares false with false and returns FALSE.
    if (was_disabled == !enable)
      return was_disabled ? TRUE : FALSE;
    window->style = enable ? (window->style & ~WS_DISABLED) : (window->style | WS_DISABLED);
  }
  // The focus leaves a window that is being disabled, or a descendant of it, before WM_ENABLE
  // arrives. The style is already changed by then, so a WM_KILLFOCUS handler sees the window as
  // disabled.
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

namespace kelvo::win {

// Sends WM_GETMINMAXINFO through QueryMinMax, so call it without the model's mutex. With a work
// area of 0,30 to 1920,1080 and untouched defaults the result is that same area; a maximum
// tracking width of 800 would end it at x = 800.
RECT MaximisedRect(HWND hwnd) {
  const MINMAXINFO info = QueryMinMax(hwnd);
  MONITORINFO mi;
  GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi);
  const LONG w = std::min(info.ptMaxSize.x, info.ptMaxTrackSize.x);
  const LONG h = std::min(info.ptMaxSize.y, info.ptMaxTrackSize.y);
  return RECT{mi.rcWork.left + info.ptMaxPosition.x, mi.rcWork.top + info.ptMaxPosition.y,
              mi.rcWork.left + info.ptMaxPosition.x + w, mi.rcWork.top + info.ptMaxPosition.y + h};
}

void RefitMaximisedWindows() {
  std::vector<HWND> maximised;
  {
    std::lock_guard lock(Model().mutex());
    for (HWND top : Model().toplevels()) {
      const WindowData* window = Model().Find(top);
      if (window != nullptr && window->maximized && !window->destroying)
        maximised.push_back(top);
    }
  }
  for (HWND hwnd : maximised) {
    // Asked again because a handler of an earlier window in the list may have restored or
    // destroyed this one.
    if (IsZoomed(hwnd))
      SetPlacement(hwnd, MaximisedRect(hwnd));
  }
}

}  // namespace kelvo::win

BOOL ShowWindow(HWND hwnd, int cmd) {
  bool was_visible = false;
  bool minimized = false;
  bool maximized = false;
  bool restore_maximized = false;
  bool toplevel = false;
  {
    // These are the values before the command. The helpers below use them to tell which state the
    // window came from after the model's own flags have changed.
    std::lock_guard lock(Model().mutex());
    WindowData* window = Model().Find(hwnd);
    if (window == nullptr)
      return FALSE;
    was_visible = (window->style & WS_VISIBLE) != 0;
    minimized = window->minimized;
    maximized = window->maximized;
    restore_maximized = window->restore_maximized;
    toplevel = window->parent == nullptr;
  }
  auto save_normal = [&] {
    std::lock_guard lock(Model().mutex());
    WindowData* window = Model().Find(hwnd);
    // Only a window in its normal state has a rectangle worth keeping. Going from maximised to
    // minimised leaves the earlier normal rectangle in place.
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
      // The flags change before SetPlacement, so that the WM_SIZE it sends says SIZE_RESTORED.
      window->minimized = false;
      window->maximized = false;
      window->restore_maximized = false;
      normal = window->normal;
    }
    NotifyMirror(hwnd, DisplayMirror::Change::kRestore);
    SetPlacement(hwnd, normal);
    // Minimising leaves rect as it was, so SetPlacement may see no change and send nothing; the
    // window still has to hear that it is back.
    if (minimized)
      SendMoveAndSize(hwnd, false, true);
  };
  // After the owner itself is shown: its own WM_SHOWWINDOW may show or hide its popups.
  auto show_popups = [&] {
    if (minimized && toplevel)
      ShowPopupsOfRestored(hwnd);
  };
  auto maximize = [&] {
    // Child windows are not maximised; the command then only shows them.
    if (!toplevel)
      return;
    save_normal();
    // Worked out before the lock is taken, because it sends a message to the window.
    const RECT rect = MaximisedRect(hwnd);
    {
      std::lock_guard lock(Model().mutex());
      if (WindowData* window = Model().Find(hwnd)) {
        window->maximized = true;
        window->minimized = false;
        window->restore_maximized = false;
      }
    }
    if (minimized)
      NotifyMirror(hwnd, DisplayMirror::Change::kRestore);
    SetPlacement(hwnd, rect);
    // Coming back from minimised to maximised is a size change too.
    if (!maximized || minimized)
      SendMoveAndSize(hwnd, false, true);
  };
  switch (cmd) {
    case SW_HIDE:
      // Hiding leaves the minimised and maximised flags alone, so the window keeps its state for
      // the next show.
      SetVisible(hwnd, false, false);
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
    case SW_SHOWNOACTIVATE:
      // A window minimised from maximised goes back to maximised, as on Windows; only a
      // restore of a maximised window returns it to its normal place.
      if (minimized && restore_maximized) {
        maximize();
      } else if (minimized || maximized) {
        restore();
      }
      SetVisible(hwnd, true, cmd != SW_SHOWNOACTIVATE);
      show_popups();
      break;
    case SW_SHOW:
      // Does not restore: a minimised window stays minimised.
      SetVisible(hwnd, true, true);
      break;
    case SW_SHOWNA:
      SetVisible(hwnd, true, false);
      break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE: {
      if (!minimized) {
        // Has to run before the flags change below, since it saves only while neither is set.
        save_normal();
        {
          std::lock_guard lock(Model().mutex());
          if (WindowData* window = Model().Find(hwnd)) {
            // Copied before maximized is cleared, or the way back to maximised would be lost.
            window->restore_maximized = window->maximized;
            window->maximized = false;
            window->minimized = true;
          }
        }
        // A minimised window keeps WS_VISIBLE; IsIconic is what tells it apart.
        SetVisible(hwnd, true, false);
        if (toplevel)
          HidePopupsOfMinimised(hwnd);
        NotifyMirror(hwnd, DisplayMirror::Change::kMinimize);
        // The rectangle has not changed, so WM_SIZE is sent by hand, with SIZE_MINIMIZED and size
        // 0.
        SendMoveAndSize(hwnd, false, true);
        const DWORD thread = GetCurrentThreadId();
        HWND focus = GetFocus();
        {
          std::lock_guard lock(Model().mutex());
          // A minimised window no longer counts as active, and below the focus leaves it and its
          // descendants.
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
    case SW_SHOWMAXIMIZED:
      // Maximised before it is shown, so that it appears at its final size.
      maximize();
      SetVisible(hwnd, true, true);
      show_popups();
      break;
    // An unknown command acts like SW_SHOW.
    default:
      SetVisible(hwnd, true, true);
      break;
  }
  return was_visible ? TRUE : FALSE;
}
