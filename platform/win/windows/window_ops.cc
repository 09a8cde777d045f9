// Window operations shared inside the layer.

#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "platform/win/windows/internal/thread_queue.h"
#include "platform/win/windows/internal/window_model.h"
#include "platform/win/windows/internal/window_ops.h"
#include "platform/win/windows/window_destroyed_watch.h"

using kelvo::win::DisplayMirror;
using kelvo::win::NotifyMirror;
using kelvo::win::WindowData;
using kelvo::win::WindowModel;

namespace {

WindowModel& Model() {
  return WindowModel::Get();
}

}  // namespace

namespace kelvo::win {

HWND DesktopHandle() {
  return reinterpret_cast<HWND>(0x10010);
}

bool OwnedByCaller(const WindowData& window) {
  return window.thread_id == GetCurrentThreadId();
}

// Returns the length without the terminator and cuts what does not fit: "Hello" with max_count 4
// stores "Hel" and a zero and returns 3.
int CopyWindowText(const std::u16string& text, LPWSTR buffer, int max_count) {
  if (buffer == nullptr || max_count <= 0)
    return 0;
  const int n = std::min(static_cast<int>(text.size()), max_count - 1);
  std::copy_n(text.data(), n, buffer);
  buffer[n] = 0;
  return n;
}

// Runs the procedure on the calling thread, with no marshalling, so it must be called on the
// window's own thread. The pointer is copied under the lock and called without it, which leaves
// the procedure free to use functions that lock the model.
LRESULT CallProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  WNDPROC proc = nullptr;
  {
    std::lock_guard lock(Model().mutex());
    const WindowData* window = Model().Find(hwnd);
    if (window == nullptr)
      return 0;
    proc = window->proc;
  }
  return proc != nullptr ? proc(hwnd, message, wparam, lparam) : 0;
}

// Keeps the low 16 bits of each coordinate, x in the low word and y in the high one: -1,5 packs to
// 0x0005FFFF. A value beyond 16 bits wraps, so 70000 becomes 4464.
LPARAM PackPoint(int x, int y) {
  return MAKELPARAM(static_cast<WORD>(static_cast<std::int16_t>(x)),
                    static_cast<WORD>(static_cast<std::int16_t>(y)));
}

void SendMoveAndSize(HWND hwnd, bool moved, bool sized) {
  POINT origin;
  int width = 0;
  int height = 0;
  bool maximized = false;
  bool minimized = false;
  {
    // Everything is read in one go before a message is sent, so a WM_SIZE handler that moves the
    // window does not alter the WM_MOVE that follows. The origin is relative to the parent for a
    // child window.
    std::lock_guard lock(Model().mutex());
    WindowData* window = Model().Find(hwnd);
    if (window == nullptr)
      return;
    origin = POINT{window->rect.left + window->client.left, window->rect.top + window->client.top};
    width = window->client.right - window->client.left;
    height = window->client.bottom - window->client.top;
    maximized = window->maximized;
    minimized = window->minimized;
  }
  if (sized) {
    // Minimised wins over maximised, and its size is reported as 0.
    const WPARAM kind = minimized ? SIZE_MINIMIZED : maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
    SendMessageW(hwnd, WM_SIZE, kind, minimized ? 0 : PackPoint(width, height));
  }
  if (moved)
    SendMessageW(hwnd, WM_MOVE, 0, PackPoint(origin.x, origin.y));
}

void RecalcClient(HWND hwnd) {
  NCCALCSIZE_PARAMS params;
  {
    std::lock_guard lock(Model().mutex());
    WindowData* window = Model().Find(hwnd);
    if (window == nullptr)
      return;
    // The whole window is proposed as the client area; a procedure that leaves rgrc[0] alone gets
    // a frameless window.
    params.rgrc[0] = window->rect;
    params.rgrc[1] = window->rect;
    params.rgrc[2] = window->rect;
  }
  SendMessageW(hwnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
  std::lock_guard lock(Model().mutex());
  // Looked up again because the handler ran without the lock and may have destroyed the window.
  WindowData* window = Model().Find(hwnd);
  if (window == nullptr)
    return;
  RECT client = params.rgrc[0];
  // Turns the answer into window-relative coordinates. For a window at 100,50 to 500,350, an
  // answer of 108,80 to 492,342 becomes 8,30 to 392,292.
  OffsetRect(&client, -window->rect.left, -window->rect.top);
  const LONG width = window->rect.right - window->rect.left;
  const LONG height = window->rect.bottom - window->rect.top;
  // Left and top are settled first because they are the lower bounds for right and bottom, so the
  // client area can never be inverted or reach outside the window.
  client.left = std::clamp<LONG>(client.left, 0, width);
  client.top = std::clamp<LONG>(client.top, 0, height);
  client.right = std::clamp<LONG>(client.right, client.left, width);
  client.bottom = std::clamp<LONG>(client.bottom, client.top, height);
  window->client = client;
}

MINMAXINFO QueryMinMax(HWND hwnd) {
  MINMAXINFO info;
  HMONITOR monitor = MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST);
  MONITORINFO mi;
  GetMonitorInfoW(monitor, &mi);
  info.ptMaxSize = POINT{mi.rcWork.right - mi.rcWork.left, mi.rcWork.bottom - mi.rcWork.top};
  // Relative to the monitor's work area, whose origin MaximisedRect adds.
  info.ptMaxPosition = POINT{0, 0};
  info.ptMinTrackSize = POINT{1, 1};
  // Like Windows' maximum tracking size: the virtual screen and a frame's worth more.
  constexpr LONG kTrackMargin = 24;
  info.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXVIRTUALSCREEN) + kTrackMargin,
                              GetSystemMetrics(SM_CYVIRTUALSCREEN) + kTrackMargin};
  // The defaults are in place before the procedure sees them, so it need only change what it cares
  // about. It runs inside this call, so the caller must not hold the model's mutex.
  SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  return info;
}

void Activate(HWND hwnd) {
  const DWORD thread = GetCurrentThreadId();
  HWND previous = nullptr;
  {
    std::lock_guard lock(Model().mutex());
    // Activating a child window activates its top-level ancestor.
    hwnd = Model().RootOf(hwnd);
    WindowData* window = Model().Find(hwnd);
    if (window == nullptr || (window->ex_style & WS_EX_NOACTIVATE) != 0 || window->destroying) {
      return;
    }
    // The owner is raised first, as LiftOwned places the owned windows relative to the owner's new
    // position.
    Model().Restack(hwnd, HWND_TOP);
    Model().LiftOwned(hwnd);
    previous = Model().active(thread);
    Model().set_active(thread, hwnd);
    Model().set_foreground(hwnd);
  }
  NotifyMirror(hwnd, DisplayMirror::Change::kZOrder);
  // A window that is already active is only raised; it gets no second round of activation
  // messages.
  if (previous == hwnd)
    return;
  // The old window hears of its loss before the new one is told. An earlier handler may have
  // destroyed it, hence the IsWindow check.
  if (previous != nullptr && IsWindow(previous)) {
    SendMessageW(previous, WM_NCACTIVATE, FALSE, 0);
    SendMessageW(previous, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
  }
  SendMessageW(hwnd, WM_NCACTIVATE, TRUE, 0);
  SendMessageW(hwnd, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(previous));
  NotifyMirror(hwnd, DisplayMirror::Change::kActivate);
  // As the default WM_ACTIVATE handling does: the keyboard focus goes into the active window.
  const HWND focus = GetFocus();
  // A focus already in the window or one of its descendants stays, so a WM_ACTIVATE handler that
  // chose a child keeps its choice. A minimised window gets none.
  if (!IsIconic(hwnd) && (focus == nullptr || (focus != hwnd && !IsChild(hwnd, focus)))) {
    ApplyFocus(hwnd, false);
  }
}

// A null hwnd clears the thread's focus: the old window gets WM_KILLFOCUS and the mirror is not
// told. With from_display set the mirror is not told either, so the change does not echo back.
void ApplyFocus(HWND hwnd, bool from_display) {
  const DWORD thread = GetCurrentThreadId();
  HWND previous = nullptr;
  {
    std::lock_guard lock(Model().mutex());
    previous = Model().focus(thread);
    if (previous == hwnd)
      return;
    // Stored before the messages go out, so a handler that asks for the same focus again returns
    // early instead of looping.
    Model().set_focus(thread, hwnd);
  }
  if (previous != nullptr && IsWindow(previous)) {
    SendMessageW(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  }
  if (hwnd != nullptr) {
    SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    if (!from_display)
      NotifyMirror(hwnd, DisplayMirror::Change::kFocus);
  }
}

void SetVisible(HWND hwnd, bool visible, bool activate) {
  bool toplevel = false;
  {
    std::lock_guard lock(Model().mutex());
    WindowData* window = Model().Find(hwnd);
    if (window == nullptr)
      return;
    const bool was = (window->style & WS_VISIBLE) != 0;
    toplevel = window->parent == nullptr;
    // Hiding a hidden window ends here, but showing a visible one goes on, so that it can still be
    // activated.
    if (was == visible) {
      if (!visible)
        return;
    } else {
      window->style = visible ? (window->style | WS_VISIBLE) : (window->style & ~WS_VISIBLE);
    }
  }
  SendMessageW(hwnd, WM_SHOWWINDOW, visible ? TRUE : FALSE, 0);
  NotifyMirror(hwnd, DisplayMirror::Change::kVisibility);
  if (visible && activate && toplevel) {
    Activate(hwnd);
  }
  if (!visible) {
    // Focus and activation leave a hidden window.
    const DWORD thread = GetCurrentThreadId();
    HWND focus = nullptr;
    HWND active = nullptr;
    {
      // Active and foreground are cleared straight in the model, without a WM_ACTIVATE. The focus
      // is handled after the lock is released, because ApplyFocus sends messages.
      std::lock_guard lock(Model().mutex());
      focus = Model().focus(thread);
      active = Model().active(thread);
      if (active == hwnd)
        Model().set_active(thread, nullptr);
      if (Model().foreground() == hwnd)
        Model().set_foreground(nullptr);
    }
    if (focus != nullptr && (focus == hwnd || IsChild(hwnd, focus)))
      ApplyFocus(nullptr, false);
  }
}

void SetPlacement(HWND hwnd, const RECT& rect) {
  bool moved = false;
  bool sized = false;
  {
    std::lock_guard lock(Model().mutex());
    WindowData* window = Model().Find(hwnd);
    if (window == nullptr)
      return;
    moved = rect.left != window->rect.left || rect.top != window->rect.top;
    sized = rect.right - rect.left != window->rect.right - window->rect.left ||
            rect.bottom - rect.top != window->rect.bottom - window->rect.top;
    window->rect = rect;
  }
  // The client area is brought up to date before the mirror and the WM_SIZE below read it. A pure
  // move skips this, since the client rectangle is relative to the window.
  if (sized)
    RecalcClient(hwnd);
  if (moved || sized)
    NotifyMirror(hwnd, DisplayMirror::Change::kGeometry);
  SendMoveAndSize(hwnd, moved, sized);
}

namespace {

struct DestroyedWatches {
  // Held while callbacks run, so that a watch going away on another thread waits for them;
  // recursive, so that a callback may end its own watch.
  std::recursive_mutex mutex;
  std::map<int, WindowDestroyedWatch::Callback> callbacks;
  int last_id = 0;
};

DestroyedWatches& Watches() {
  static DestroyedWatches watches;
  return watches;
}

void NotifyDestroyedWatches(HWND hwnd) {
  DestroyedWatches& watches = Watches();
  std::lock_guard lock(watches.mutex);
  // The ids are copied because callbacks may add or remove watches during the loop. A watch added
  // meanwhile is not called for this window.
  std::vector<int> ids;
  for (const auto& [id, _] : watches.callbacks)
    ids.push_back(id);
  for (const int id : ids) {
    // Looked up again: an earlier callback may have ended this watch.
    const auto it = watches.callbacks.find(id);
    // A copy of the callback is called, so one that ends its own watch does not destroy the
    // function it is running in.
    if (it != watches.callbacks.end())
      (WindowDestroyedWatch::Callback(it->second))(hwnd);
  }
}

}  // namespace

// First pass of destruction: WM_DESTROY goes to the parent and then down. The windows stay in the
// model until FinalTree removes them.
void DestroyTree(HWND hwnd) {
  std::vector<HWND> children;
  {
    std::lock_guard lock(Model().mutex());
    if (WindowData* window = Model().Find(hwnd))
      children = window->children;
  }
  CallProcedure(hwnd, WM_DESTROY, 0, 0);
  for (HWND child : children) {
    // A WM_DESTROY handler may already have destroyed this child.
    if (IsWindow(child))
      DestroyTree(child);
  }
}

// Second pass, from the innermost child outwards, so a parent is still in the model while its
// children go. It must run on the owning thread, as it calls the procedure directly and uses the
// current thread's queue.
void FinalTree(HWND hwnd) {
  std::vector<HWND> children;
  {
    std::lock_guard lock(Model().mutex());
    if (WindowData* window = Model().Find(hwnd))
      children = window->children;
  }
  for (HWND child : children) {
    if (IsWindow(child))
      FinalTree(child);
  }
  if (DisplayMirror* mirror = GetDisplayMirror()) {
    bool mirrored = false;
    {
      std::lock_guard lock(Model().mutex());
      const WindowData* window = Model().Find(hwnd);
      mirrored = window != nullptr && window->mirrored;
    }
    if (mirrored)
      mirror->Forget(hwnd);
  }
  CallProcedure(hwnd, WM_NCDESTROY, 0, 0);
  ThreadQueue::Current().DropWindow(hwnd);
  // The window can still be found during the callbacks, since Remove comes last and takes the lock
  // only after they are done.
  NotifyDestroyedWatches(hwnd);
  std::lock_guard lock(Model().mutex());
  Model().Remove(hwnd);
}

WindowDestroyedWatch::WindowDestroyedWatch(Callback callback) {
  DestroyedWatches& watches = Watches();
  std::lock_guard lock(watches.mutex);
  id_ = ++watches.last_id;
  watches.callbacks.emplace(id_, std::move(callback));
}

// Waits for a round of callbacks running on another thread, so once this returns the callback is
// not entered again.
WindowDestroyedWatch::~WindowDestroyedWatch() {
  DestroyedWatches& watches = Watches();
  std::lock_guard lock(watches.mutex);
  watches.callbacks.erase(id_);
}

}  // namespace kelvo::win
