// Creating and destroying windows.

#include <unistd.h>

#include <algorithm>

#include "platform/win/windows/internal/session_end.h"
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
  // A program's first top-level window on the main thread is where a session end can reach it.
  if (!child && queue.thread_id() == static_cast<DWORD>(getpid()))
    WatchSessionEnd();
  auto window = std::make_unique<WindowData>();
  {
    // Everything needed from the class is copied under this lock, so the pointer to it is not used
    // after unlocking.
    std::lock_guard lock(Model().mutex());
    const WindowClassData* cls = Model().FindClass(class_name);
    if (cls == nullptr)
      return nullptr;
    // A message-only parent is treated as none, so together with WS_CHILD the creation fails
    // below.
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
    // Rounds the byte count up to whole slots: with 8-byte slots, 12 bytes give (12 + 7) / 8 = 2.
    // All slots start at 0.
    window->extra.assign(
        (static_cast<std::size_t>(cls->wnd_extra) + sizeof(LONG_PTR) - 1) / sizeof(LONG_PTR), 0);
  }
  // The default in x decides for both coordinates, and a y given with it is ignored. Width does
  // the same for height.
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
  // Kept separately because the window object is moved into the model below.
  const HWND hwnd = window->hwnd;
  // The show-state bits are left out until ShowWindow sets the state at the end, so the window
  // stays hidden while its creation messages run.
  window->style = style & ~(WS_VISIBLE | WS_MAXIMIZE | WS_MINIMIZE);
  window->ex_style = ex_style;
  window->text = ToU16(window_name);
  window->rect = RECT{x, y, x + width, y + height};
  window->client = RECT{0, 0, width, height};
  window->normal = window->rect;
  window->instance = instance;
  window->thread_id = queue.thread_id();
  // For a child window the menu argument carries its control id.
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
  // Handlers see the requested style, including the bits stripped above, and the size before it is
  // limited to the maximum.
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
    // Asked without the lock held; the window is then looked up again because it may have gone in
    // between.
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
  // Creation is refused by 0 here but by -1 for WM_CREATE. Either way the window is already in the
  // model and has to be destroyed.
  if (SendMessageW(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) == 0) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  RecalcClient(hwnd);
  if (SendMessageW(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  // A handler may have destroyed the window and still returned success.
  if (!IsWindow(hwnd))
    return nullptr;
  NotifyMirror(hwnd, DisplayMirror::Change::kGeometry);
  SendMoveAndSize(hwnd, true, true);
  // If several bits are set, maximised wins over minimised, and both win over merely visible.
  if ((style & WS_MAXIMIZE) != 0) {
    ShowWindow(hwnd, SW_SHOWMAXIMIZED);
  } else if ((style & WS_MINIMIZE) != 0) {
    ShowWindow(hwnd, SW_SHOWMINIMIZED);
  } else if ((style & WS_VISIBLE) != 0) {
    ShowWindow(hwnd, SW_SHOW);
  }
  return IsWindow(hwnd) ? hwnd : nullptr;
}

// Marks the whole tree, destroys owned windows, drops the focus, tears the tree down and finally
// may activate the owner.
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
    // A handler that destroys the window again during teardown gets success, and the work is not
    // repeated.
    if (window->destroying)
      return TRUE;
    // Marks the window and all its descendants without recursion. TakePaint skips marked windows.
    std::vector<HWND> pending{hwnd};
    while (!pending.empty()) {
      WindowData* w = Model().Find(pending.back());
      pending.pop_back();
      if (w == nullptr)
        continue;
      w->destroying = true;
      pending.insert(pending.end(), w->children.begin(), w->children.end());
    }
    // Collected first and destroyed after unlocking, since each DestroyWindow call locks the model
    // itself.
    for (HWND other : Model().toplevels()) {
      const WindowData* w = Model().Find(other);
      if (w != nullptr && w->owner == hwnd)
        owned.push_back(other);
    }
    owner = window->owner;
    // Noted now, before the teardown can change which window is active.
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
  // Handlers have run since the owner was noted, so it must still exist, be visible and be enabled
  // to take over.
  if (was_active && owner != nullptr && IsWindow(owner) && IsWindowVisible(owner) &&
      IsWindowEnabled(owner)) {
    Activate(owner);
    ApplyFocus(owner, false);
  }
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  // The desktop handle counts as a window without a look at the model.
  if (hwnd == DesktopHandle())
    return TRUE;
  std::lock_guard lock(Model().mutex());
  return Model().Find(hwnd) != nullptr ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* process_id) {
  std::lock_guard lock(Model().mutex());
  const WindowData* window = Model().Find(hwnd);
  // For an unknown window the caller's process id variable is left as it was.
  if (window == nullptr)
    return 0;
  if (process_id != nullptr)
    *process_id = static_cast<DWORD>(getpid());
  return window->thread_id;
}
