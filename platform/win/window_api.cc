// Classes, creation and destruction, placement, styles and the window tree.

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/win/thread_queue.h"
#include "platform/win/window_ops.h"
#include "platform/win/window_model.h"

using kelvo::win::DisplayMirror;
using kelvo::win::NotifyMirror;
using kelvo::win::WindowData;
using kelvo::win::WindowModel;

namespace {

// A pointer from Find is used only while the model's mutex is held. Handlers that run between two
// locked scopes may destroy the window, so functions copy what they need, unlock, send the
// message, and look the handle up again.
WindowModel& Model() { return WindowModel::Get(); }

constexpr int kDefaultX = 100;
constexpr int kDefaultY = 100;
constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 600;

// A handle answered by special cases rather than by a model entry: IsWindow, GetWindowRect and the
// coordinate conversions test for it before they call Find.
const HWND kDesktop = reinterpret_cast<HWND>(0x10010);

bool OwnedByCaller(const WindowData& window) { return window.thread_id == GetCurrentThreadId(); }

// Copies at most max_count - 1 units and always ends them with a NUL: "hello" with max_count 4
// stores "hel" and sets copied to 3. A null buffer or a count below 1 writes nothing and leaves
// copied at 0.
void CopyText(const std::u16string& text, LPWSTR buffer, int max_count, int* copied) {
  *copied = 0;
  if (buffer == nullptr || max_count <= 0) return;
  const int n = std::min(static_cast<int>(text.size()), max_count - 1);
  std::copy_n(text.data(), n, buffer);
  buffer[n] = 0;
  *copied = n;
}

}  // namespace

namespace kelvo::win {

// Calls the window's procedure directly on the current thread. The procedure pointer is copied
// under the lock and called after unlocking, because the procedure may call back into any function
// here or run for a long time. A window that is already gone gives 0.
LRESULT CallProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  WNDPROC proc = nullptr;
  {
    std::lock_guard lock(Model().mutex());
    const WindowData* window = Model().Find(hwnd);
    if (window == nullptr) return 0;
    proc = window->proc;
  }
  return proc != nullptr ? proc(hwnd, message, wparam, lparam) : 0;
}

// The cast through a signed 16-bit value keeps negative coordinates readable: (-5, 20) becomes
// 0x0014FFFB, from which GET_X_LPARAM reads -5 again. Values outside the 16-bit range lose their
// high bits.
LPARAM PackPoint(int x, int y) {
  return MAKELPARAM(static_cast<WORD>(static_cast<std::int16_t>(x)),
                    static_cast<WORD>(static_cast<std::int16_t>(y)));
}

// Reports the model's present state, so callers store the new rectangle and flags first. The size
// is that of the client area, and the position is the client area's corner in the same coordinates
// as window->rect. WM_SIZE goes out before WM_MOVE.
void SendMoveAndSize(HWND hwnd, bool moved, bool sized) {
  POINT origin;
  int width = 0;
  int height = 0;
  bool maximized = false;
  bool minimized = false;
  {
    std::lock_guard lock(Model().mutex());
    WindowData* window = Model().Find(hwnd);
    if (window == nullptr) return;
    origin = POINT{window->rect.left + window->client.left, window->rect.top + window->client.top};
    width = window->client.right - window->client.left;
    height = window->client.bottom - window->client.top;
    maximized = window->maximized;
    minimized = window->minimized;
  }
  if (sized) {
    // Minimized is tested first because a window can carry both flags; it then reports a size of 0
    // instead of the rectangle it keeps.
    const WPARAM kind = minimized ? SIZE_MINIMIZED : maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
    SendMessageW(hwnd, WM_SIZE, kind, minimized ? 0 : PackPoint(width, height));
  }
  if (moved) SendMessageW(hwnd, WM_MOVE, 0, PackPoint(origin.x, origin.y));
}

// Asks the procedure for the client area through WM_NCCALCSIZE and stores it relative to the
// window's own corner. With the window at {100,100,900,700} and an answer of {100,130,900,700},
// the client becomes {0,30,800,600}. If the handler changes nothing, the client covers the whole
// window.
void RecalcClient(HWND hwnd) {
  NCCALCSIZE_PARAMS params;
  {
    std::lock_guard lock(Model().mutex());
    WindowData* window = Model().Find(hwnd);
    if (window == nullptr) return;
    params.rgrc[0] = window->rect;
    params.rgrc[1] = window->rect;
    params.rgrc[2] = window->rect;
  }
  SendMessageW(hwnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
  std::lock_guard lock(Model().mutex());
  // The handler may have destroyed or moved the window, so the entry is looked up again and the
  // offset uses its current rectangle.
  WindowData* window = Model().Find(hwnd);
  if (window == nullptr) return;
  RECT client = params.rgrc[0];
  OffsetRect(&client, -window->rect.left, -window->rect.top);
  const LONG width = window->rect.right - window->rect.left;
  const LONG height = window->rect.bottom - window->rect.top;
  client.left = std::clamp<LONG>(client.left, 0, width);
  client.top = std::clamp<LONG>(client.top, 0, height);
  // Clamping right from the already clamped left keeps the client width from going negative: left
  // 50 and right 20 give right 50. Bottom follows top in the same way, so left and top must be
  // done first.
  client.right = std::clamp<LONG>(client.right, client.left, width);
  client.bottom = std::clamp<LONG>(client.bottom, client.top, height);
  window->client = client;
}

// Fills in the defaults before sending WM_GETMINMAXINFO, so a procedure that ignores the message
// leaves usable limits behind. ptMaxPosition is an offset from the work area's corner; ShowWindow
// adds that corner when it maximizes.
MINMAXINFO QueryMinMax(HWND hwnd) {
  MINMAXINFO info;
  HMONITOR monitor = MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST);
  MONITORINFO mi;
  GetMonitorInfoW(monitor, &mi);
  info.ptMaxSize = POINT{mi.rcWork.right - mi.rcWork.left, mi.rcWork.bottom - mi.rcWork.top};
  info.ptMaxPosition = POINT{0, 0};
  info.ptMinTrackSize = POINT{1, 1};
  // Like Windows' maximum tracking size: the virtual screen and a frame's worth more.
  constexpr LONG kTrackMargin = 24;
  info.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXVIRTUALSCREEN) + kTrackMargin,
                              GetSystemMetrics(SM_CYVIRTUALSCREEN) + kTrackMargin};
  SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  return info;
}

// Raises the top-level window that contains hwnd and makes it active for the calling thread.
// Windows with WS_EX_NOACTIVATE and windows being destroyed are left alone, which stops handlers
// from activating a window during its own destruction.
void Activate(HWND hwnd) {
  const DWORD thread = GetCurrentThreadId();
  HWND previous = nullptr;
  {
    std::lock_guard lock(Model().mutex());
    hwnd = Model().RootOf(hwnd);
    WindowData* window = Model().Find(hwnd);
    if (window == nullptr || (window->ex_style & WS_EX_NOACTIVATE) != 0 || window->destroying) {
      return;
    }
    // Stacking, active and foreground state all change before any message goes out, so a handler
    // that asks for the active window already sees the new one.
    Model().Restack(hwnd, HWND_TOP);
    Model().LiftOwned(hwnd);
    previous = Model().active(thread);
    Model().set_active(thread, hwnd);
    Model().set_foreground(hwnd);
  }
  NotifyMirror(hwnd, DisplayMirror::Change::kZOrder);
  // An already active window is still raised, but gets no second round of activation messages and
  // no focus change.
  if (previous == hwnd) return;
  // The old window hears of its loss before the new one hears of its gain, and it is skipped if it
  // no longer exists.
  if (previous != nullptr && IsWindow(previous)) {
    SendMessageW(previous, WM_NCACTIVATE, FALSE, 0);
    SendMessageW(previous, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
  }
  SendMessageW(hwnd, WM_NCACTIVATE, TRUE, 0);
  SendMessageW(hwnd, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(previous));
  NotifyMirror(hwnd, DisplayMirror::Change::kActivate);
  // As the default WM_ACTIVATE handling does: the keyboard focus goes into the active window.
  const HWND focus = GetFocus();
  // A focus already on the window or one of its descendants stays there, for example when a
  // WM_ACTIVATE handler has just set it. A minimized window gets no focus.
  if (!IsIconic(hwnd) && (focus == nullptr || (focus != hwnd && !IsChild(hwnd, focus)))) {
    ApplyFocus(hwnd, false);
  }
}

// Moves the calling thread's focus and tells both windows. from_display marks a change that came
// from the display side, so it is not reported back to the mirror. A null hwnd only takes the
// focus away, with WM_KILLFOCUS and no mirror notification.
void ApplyFocus(HWND hwnd, bool from_display) {
  const DWORD thread = GetCurrentThreadId();
  HWND previous = nullptr;
  {
    std::lock_guard lock(Model().mutex());
    previous = Model().focus(thread);
    if (previous == hwnd) return;
    // Stored before the messages, so GetFocus inside WM_KILLFOCUS returns the new window, and a
    // handler that asks for the same focus again stops at the comparison above.
    Model().set_focus(thread, hwnd);
  }
  if (previous != nullptr && IsWindow(previous)) {
    SendMessageW(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  }
  if (hwnd != nullptr) {
    SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    if (!from_display) NotifyMirror(hwnd, DisplayMirror::Change::kFocus);
  }
}

// Changes WS_VISIBLE, tells the procedure and the mirror, and then passes on activation or takes
// it away. Only top-level windows are activated from here; a child is just shown.
void SetVisible(HWND hwnd, bool visible, bool activate) {
  bool toplevel = false;
  {
    std::lock_guard lock(Model().mutex());
    WindowData* window = Model().Find(hwnd);
    if (window == nullptr) return;
    const bool was = (window->style & WS_VISIBLE) != 0;
    toplevel = window->parent == nullptr;
    // Hiding a hidden window ends here. Showing a visible one goes on, so that SW_SHOW can still
    // activate a window that was visible all along.
    if (was == visible) {
      if (!visible) return;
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
      std::lock_guard lock(Model().mutex());
      focus = Model().focus(thread);
      active = Model().active(thread);
      // Active and foreground are cleared without deactivation messages; only the focus, further
      // down, is taken away with a message.
      if (active == hwnd) Model().set_active(thread, nullptr);
      if (Model().foreground() == hwnd) Model().set_foreground(nullptr);
    }
    // Hiding a parent also hides the focused control inside it, so the focus leaves when it is on
    // any descendant. This runs after unlocking because ApplyFocus sends a message.
    if (focus != nullptr && (focus == hwnd || IsChild(hwnd, focus))) ApplyFocus(nullptr, false);
  }
}

// Stores a new rectangle and reports only what differs. Going from {0,0,100,50} to {10,0,110,50}
// counts as moved but not sized, and an identical rectangle sends nothing.
void SetPlacement(HWND hwnd, const RECT& rect) {
  bool moved = false;
  bool sized = false;
  {
    std::lock_guard lock(Model().mutex());
    WindowData* window = Model().Find(hwnd);
    if (window == nullptr) return;
    moved = rect.left != window->rect.left || rect.top != window->rect.top;
    sized = rect.right - rect.left != window->rect.right - window->rect.left ||
            rect.bottom - rect.top != window->rect.bottom - window->rect.top;
    window->rect = rect;
  }
  // The client area is stored relative to the window's corner, so a pure move leaves it valid.
  // After a size change it must be recalculated before SendMoveAndSize reads it.
  if (sized) RecalcClient(hwnd);
  if (moved || sized) NotifyMirror(hwnd, DisplayMirror::Change::kGeometry);
  SendMoveAndSize(hwnd, moved, sized);
}

// First pass of destruction: sends WM_DESTROY to the parent, then to its children. Each window
// stays in the model throughout, so handlers can still read texts, styles and child windows;
// FinalTree removes them afterwards.
void DestroyTree(HWND hwnd) {
  std::vector<HWND> children;
  {
    std::lock_guard lock(Model().mutex());
    // The list is copied because handlers may create or destroy children while the loop runs;
    // those already gone are skipped below.
    if (WindowData* window = Model().Find(hwnd)) children = window->children;
  }
  CallProcedure(hwnd, WM_DESTROY, 0, 0);
  for (HWND child : children) {
    if (IsWindow(child)) DestroyTree(child);
  }
}

// Second pass of destruction, working from the leaves up: a window gets WM_NCDESTROY only after
// its children are gone, and this is the last message its procedure is given here.
void FinalTree(HWND hwnd) {
  std::vector<HWND> children;
  {
    std::lock_guard lock(Model().mutex());
    if (WindowData* window = Model().Find(hwnd)) children = window->children;
  }
  for (HWND child : children) {
    if (IsWindow(child)) FinalTree(child);
  }
  if (DisplayMirror* mirror = GetDisplayMirror()) {
    bool mirrored = false;
    {
      std::lock_guard lock(Model().mutex());
      const WindowData* window = Model().Find(hwnd);
      mirrored = window != nullptr && window->mirrored;
    }
    // Forget is called without the lock held, and only for windows that were marked as mirrored
    // when they were created.
    if (mirrored) mirror->Forget(hwnd);
  }
  // CallProcedure finds the procedure through the model, so the entry may be removed only after
  // this call. The queue drops the window in between, once its last message has been handled.
  CallProcedure(hwnd, WM_NCDESTROY, 0, 0);
  ThreadQueue::Current().DropWindow(hwnd);
  std::lock_guard lock(Model().mutex());
  Model().Remove(hwnd);
}

}  // namespace kelvo::win

using namespace kelvo::win;

// Registers a class from a filled-in structure. A missing name or procedure gives 0, and a
// negative cbWndExtra counts as none, since it is later used as a size.
ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  if (wc == nullptr || wc->lpszClassName == nullptr || wc->lpfnWndProc == nullptr) return 0;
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

// Forwards to RegisterClassExW, which does the checks on name and procedure. Fields that WNDCLASSW
// lacks keep the defaults of WNDCLASSEXW.
ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (wc == nullptr) return 0;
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

// The instance is ignored: classes are looked up by name alone, here and in GetClassInfoExW.
BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE) {
  if (class_name == nullptr) return FALSE;
  std::lock_guard lock(Model().mutex());
  return Model().RemoveClass(class_name) ? TRUE : FALSE;
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR class_name, WNDCLASSEXW* out) {
  if (class_name == nullptr || out == nullptr) return FALSE;
  std::lock_guard lock(Model().mutex());
  const WindowClassData* data = Model().FindClass(class_name);
  if (data == nullptr) return FALSE;
  out->style = data->style;
  out->lpfnWndProc = data->proc;
  out->cbWndExtra = data->wnd_extra;
  out->hInstance = data->instance;
  out->hIcon = data->icon;
  out->hCursor = data->cursor;
  out->hbrBackground = data->background;
  // Hands back the caller's own pointer rather than one into the class entry, so the result does
  // not depend on how long the class stays registered.
  out->lpszClassName = class_name;
  return TRUE;
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int max_count) {
  std::lock_guard lock(Model().mutex());
  const WindowData* window = Model().Find(hwnd);
  if (window == nullptr) return 0;
  int copied = 0;
  CopyText(window->class_name, buffer, max_count, &copied);
  return copied;
}

// Creates the window in stages: copy the class, add the entry to the model, tell the mirror, then
// send WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE and WM_CREATE, and finally show it. The handle
// works from the moment of Add, so handlers can use it during creation. Returns null if a handler
// refuses or destroys the window on the way.
HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
  if (class_name == nullptr) return nullptr;
  EnsureDisplay();
  ThreadQueue& queue = ThreadQueue::Current();
  const bool child = (style & WS_CHILD) != 0;
  auto window = std::make_unique<WindowData>();
  {
    std::lock_guard lock(Model().mutex());
    const WindowClassData* cls = Model().FindClass(class_name);
    if (cls == nullptr) return nullptr;
    // A message-only parent is treated as no parent, giving a top-level entry without an owner.
    // Together with WS_CHILD it fails below, because a child needs a real parent.
    if (parent == HWND_MESSAGE) parent = nullptr;
    if (parent != nullptr && Model().Find(parent) == nullptr) return nullptr;
    if (child && parent == nullptr) return nullptr;
    window->hwnd = Model().NewHandle();
    // The window keeps its own copies of the class settings, so replacing its procedure later
    // affects this window alone.
    window->class_name = cls->name;
    window->class_style = cls->style;
    window->proc = cls->proc;
    window->cursor = cls->cursor;
    // Rounds the byte count up to whole LONG_PTR slots, all zero at first: 20 bytes with 8-byte
    // slots give (20 + 7) / 8 = 3.
    window->extra.assign((static_cast<std::size_t>(cls->wnd_extra) + sizeof(LONG_PTR) - 1) /
                             sizeof(LONG_PTR),
                         0);
  }
  // CW_USEDEFAULT in x decides for both coordinates and y is then ignored; width does the same for
  // height. Children fall back to 0 instead of the top-level defaults.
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
  // The show state is held back here and applied at the end through ShowWindow, so that its
  // messages come after WM_CREATE.
  window->style = style & ~(WS_VISIBLE | WS_MAXIMIZE | WS_MINIMIZE);
  window->ex_style = ex_style;
  window->text = ToU16(window_name);
  window->rect = RECT{x, y, x + width, y + height};
  // Provisional: the client covers the whole window until RecalcClient has asked the procedure.
  window->client = RECT{0, 0, width, height};
  window->normal = window->rect;
  window->instance = instance;
  window->thread_id = queue.thread_id();
  // For a child, the menu argument carries the control id instead of a menu.
  window->id = child ? static_cast<LONG_PTR>(reinterpret_cast<std::uintptr_t>(menu)) : 0;
  // Only windows created on the display thread are mirrored; others exist in the model alone.
  window->mirrored = GetDisplayMirror() != nullptr && queue.thread_id() == DisplayThread();
  {
    std::lock_guard lock(Model().mutex());
    if (child) {
      window->parent = parent;
      // The front of a child list is the top of the stacking order, so a new child starts above
      // its siblings.
      Model().Find(parent)->children.insert(Model().Find(parent)->children.begin(), hwnd);
    } else {
      // The owner is stored as a top-level window: passing a button as the parent makes the window
      // around that button the owner.
      window->owner = parent != nullptr ? Model().RootOf(parent) : nullptr;
    }
    Model().Add(std::move(window));
    if (!child) Model().Restack(hwnd, HWND_TOP);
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
    // The procedure gets WM_GETMINMAXINFO before WM_NCCREATE, so it must cope with the message
    // before its per-window data is set up.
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
  // A zero answer refuses the window. DestroyWindow then runs its normal course, so the procedure
  // still gets WM_DESTROY and WM_NCDESTROY after a refusal.
  if (SendMessageW(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) == 0) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  // Done before WM_CREATE, so that a handler laying out its children there reads the real client
  // area.
  RecalcClient(hwnd);
  if (SendMessageW(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  // WM_CREATE may have succeeded and yet destroyed the window.
  if (!IsWindow(hwnd)) return nullptr;
  NotifyMirror(hwnd, DisplayMirror::Change::kGeometry);
  // Both flags are forced, so each new window hears its first size and position even though
  // nothing has changed since it was added.
  SendMoveAndSize(hwnd, true, true);
  // If several show styles are given, maximized wins over minimized, and both win over plain
  // visible.
  if ((style & WS_MAXIMIZE) != 0) {
    ShowWindow(hwnd, SW_SHOWMAXIMIZED);
  } else if ((style & WS_MINIMIZE) != 0) {
    ShowWindow(hwnd, SW_SHOWMINIMIZED);
  } else if ((style & WS_VISIBLE) != 0) {
    ShowWindow(hwnd, SW_SHOW);
  }
  return IsWindow(hwnd) ? hwnd : nullptr;
}

// Destroys a window with its children and the windows it owns. Only the thread that created it may
// do so; for others it returns FALSE and changes nothing. The order is owned windows, focus,
// WM_DESTROY from the top down, WM_NCDESTROY from the bottom up, and then activation of the owner.
BOOL DestroyWindow(HWND hwnd) {
  std::vector<HWND> owned;
  HWND owner = nullptr;
  bool was_active = false;
  const DWORD thread = GetCurrentThreadId();
  {
    std::lock_guard lock(Model().mutex());
    WindowData* window = Model().Find(hwnd);
    if (window == nullptr || !OwnedByCaller(*window)) return FALSE;
    // A nested call from a WM_DESTROY handler ends here and reports success, so the messages are
    // not sent twice.
    if (window->destroying) return TRUE;
    // Marks the whole subtree using a worklist instead of recursion. Marking the children too
    // means a handler that destroys one of them by hand returns early as well, leaving the work to
    // the passes below.
    std::vector<HWND> pending{hwnd};
    while (!pending.empty()) {
      WindowData* w = Model().Find(pending.back());
      pending.pop_back();
      if (w == nullptr) continue;
      w->destroying = true;
      pending.insert(pending.end(), w->children.begin(), w->children.end());
    }
    // Owned windows are only collected here, because destroying them sends messages and that must
    // wait until the lock is released.
    for (HWND other : Model().toplevels()) {
      const WindowData* w = Model().Find(other);
      if (w != nullptr && w->owner == hwnd) owned.push_back(other);
    }
    // Owner and active state are read now, since the entry is gone by the time they are needed at
    // the end.
    owner = window->owner;
    was_active = Model().active(thread) == hwnd;
  }
  // Owned windows go first, as on Windows.
  for (HWND other : owned) DestroyWindow(other);
  {
    // The focus leaves before WM_DESTROY, so the focused control gets its WM_KILLFOCUS while the
    // whole tree still stands.
    const HWND focus = GetFocus();
    if (focus != nullptr && (focus == hwnd || IsChild(hwnd, focus))) ApplyFocus(nullptr, false);
  }
  DestroyTree(hwnd);
  FinalTree(hwnd);
  // The owner is activated only if it is enabled at this point. Code that disables an owner during
  // a modal dialog must therefore enable it again before destroying the dialog.
  if (was_active && owner != nullptr && IsWindow(owner) && IsWindowVisible(owner) &&
      IsWindowEnabled(owner)) {
    Activate(owner);
    ApplyFocus(owner, false);
  }
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  if (hwnd == kDesktop) return TRUE;
  std::lock_guard lock(Model().mutex());
  return Model().Find(hwnd) != nullptr ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  std::lock_guard lock(Model().mutex());
  const WindowData* window = Model().Find(hwnd);
  return window != nullptr && Model().IsVisibleChain(*window) ? TRUE : FALSE;
}

// Looks at the window's own style only: an enabled child of a disabled parent counts as enabled.
BOOL IsWindowEnabled(HWND hwnd) {
  std::lock_guard lock(Model().mutex());
  const WindowData* window = Model().Find(hwnd);
  return window != nullptr && (window->style & WS_DISABLED) == 0 ? TRUE : FALSE;
}

// Returns whether the window was disabled before the call, not whether the call succeeded; an
// unknown window gives FALSE too.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  bool was_disabled = false;
  {
    std::lock_guard lock(Model().mutex());
    WindowData* window = Model().Find(hwnd);
    if (window == nullptr) return FALSE;
    was_disabled = (window->style & WS_DISABLED) != 0;
    // No change means no messages: disabling a window that is already disabled returns TRUE at
    // once.
    if (was_disabled == !enable) return was_disabled ? TRUE : FALSE;
    window->style = enable ? (window->style & ~WS_DISABLED) : (window->style | WS_DISABLED);
  }
  // A disabled window must not keep the keyboard, so the focus is taken from it and its
  // descendants before WM_ENABLE is sent.
  if (!enable) {
    const HWND focus = GetFocus();
    if (focus != nullptr && (focus == hwnd || IsChild(hwnd, focus))) ApplyFocus(nullptr, false);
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

// Climbs the parent links from hwnd, so a descendant at any depth counts. A window is not its own
// child, and owner links are not followed.
BOOL IsChild(HWND parent, HWND hwnd) {
  std::lock_guard lock(Model().mutex());
  const WindowData* window = Model().Find(hwnd);
  while (window != nullptr && window->parent != nullptr) {
    if (window->parent == parent) return TRUE;
    window = Model().Find(window->parent);
  }
  return FALSE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* process_id) {
  std::lock_guard lock(Model().mutex());
  const WindowData* window = Model().Find(hwnd);
  if (window == nullptr) return 0;
  // The model holds windows of this process only, so the process id is the same for each of them.
  // For an unknown window *process_id is left untouched.
  if (process_id != nullptr) *process_id = static_cast<DWORD>(getpid());
  return window->thread_id;
}

// Turns a show command into changes of the model's flags, rectangle and visibility. The return
// value is the visibility before the call. The flags read at the start describe the old state and
// are deliberately not refreshed: later steps compare against them.
BOOL ShowWindow(HWND hwnd, int cmd) {
  bool was_visible = false;
  bool minimized = false;
  bool maximized = false;
  bool toplevel = false;
  {
    std::lock_guard lock(Model().mutex());
    WindowData* window = Model().Find(hwnd);
    if (window == nullptr) return FALSE;
    was_visible = (window->style & WS_VISIBLE) != 0;
    minimized = window->minimized;
    maximized = window->maximized;
    toplevel = window->parent == nullptr;
  }
  // Remembers the rectangle to restore to, but only from the normal state. A window that is
  // maximized and then minimized thus keeps its original rectangle instead of saving the maximized
  // one.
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
      if (window == nullptr) return;
      // The flags are cleared before SetPlacement, so the WM_SIZE it sends says SIZE_RESTORED.
      window->minimized = false;
      window->maximized = false;
      normal = window->normal;
    }
    if (minimized) NotifyMirror(hwnd, DisplayMirror::Change::kRestore);
    SetPlacement(hwnd, normal);
    // Minimizing leaves window->rect alone, so SetPlacement often sees no size change on the way
    // back. This WM_SIZE replaces the zero size that the procedure was told when it was minimized.
    if (minimized) SendMoveAndSize(hwnd, false, true);
  };
  switch (cmd) {
    case SW_HIDE:
      SetVisible(hwnd, false, false);
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
      if (minimized || maximized) restore();
      SetVisible(hwnd, true, true);
      break;
    case SW_SHOWNOACTIVATE:
      if (minimized || maximized) restore();
      SetVisible(hwnd, true, false);
      break;
    case SW_SHOW:
      SetVisible(hwnd, true, true);
      break;
    // Unlike SW_SHOWNOACTIVATE, this leaves a minimized or maximized window in that state.
    case SW_SHOWNA:
      SetVisible(hwnd, true, false);
      break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE: {
      if (!minimized) {
        // Must come before the flag is set, since save_normal does nothing for a window already
        // marked minimized.
        save_normal();
        {
          std::lock_guard lock(Model().mutex());
          if (WindowData* window = Model().Find(hwnd)) window->minimized = true;
        }
        SetVisible(hwnd, true, false);
        NotifyMirror(hwnd, DisplayMirror::Change::kMinimize);
        // The rectangle has not changed, so the message is sent by hand; with the flag set it
        // reports SIZE_MINIMIZED and a size of 0.
        SendMoveAndSize(hwnd, false, true);
        const DWORD thread = GetCurrentThreadId();
        HWND focus = GetFocus();
        {
          std::lock_guard lock(Model().mutex());
          if (Model().active(thread) == hwnd) Model().set_active(thread, nullptr);
        }
        // A minimized window keeps neither the active state nor the focus, though its style still
        // says visible.
        if (focus != nullptr && (focus == hwnd || IsChild(hwnd, focus))) ApplyFocus(nullptr, false);
      } else {
        SetVisible(hwnd, true, false);
      }
      break;
    }
    case SW_SHOWMAXIMIZED: {
      // Maximizing applies to top-level windows only; a child is simply shown at its present size.
      if (!toplevel) {
        SetVisible(hwnd, true, true);
        break;
      }
      save_normal();
      const MINMAXINFO info = QueryMinMax(hwnd);
      MONITORINFO mi;
      GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi);
      // The procedure's maximized size is still held to its maximum tracking size. For a work area
      // of {0,40,1920,1080} and unchanged defaults this gives 1920 by 1040, placed at
      // {0,40,1920,1080}.
      const LONG w = std::min(info.ptMaxSize.x, info.ptMaxTrackSize.x);
      const LONG h = std::min(info.ptMaxSize.y, info.ptMaxTrackSize.y);
      const RECT rect{mi.rcWork.left + info.ptMaxPosition.x, mi.rcWork.top + info.ptMaxPosition.y,
                      mi.rcWork.left + info.ptMaxPosition.x + w,
                      mi.rcWork.top + info.ptMaxPosition.y + h};
      {
        std::lock_guard lock(Model().mutex());
        if (WindowData* window = Model().Find(hwnd)) {
          // Set before SetPlacement, so that its WM_SIZE already says SIZE_MAXIMIZED.
          window->maximized = true;
          window->minimized = false;
        }
      }
      if (minimized) NotifyMirror(hwnd, DisplayMirror::Change::kRestore);
      SetPlacement(hwnd, rect);
      // A window that already had the maximized rectangle gets no WM_SIZE from SetPlacement, so a
      // newly maximized one is told of its state here.
      if (!maximized) SendMoveAndSize(hwnd, false, true);
      SetVisible(hwnd, true, true);
      break;
    }
    default:
      SetVisible(hwnd, true, true);
      break;
  }
  return was_visible ? TRUE : FALSE;
}

// Combines moving, sizing, restacking and showing, each switched by its flag. An unknown window
// gives FALSE before anything is changed.
BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
  RECT rect;
  bool toplevel = false;
  bool visible = false;
  {
    std::lock_guard lock(Model().mutex());
    WindowData* window = Model().Find(hwnd);
    if (window == nullptr) return FALSE;
    rect = window->rect;
    toplevel = window->parent == nullptr;
    visible = (window->style & WS_VISIBLE) != 0;
  }
  if ((flags & SWP_NOMOVE) == 0) {
    // Moving comes first and keeps the size; sizing then counts from the new corner.
    // {10,10,110,60} moved to (50,20) is {50,20,150,70}, and sized to 200 by 100 it is
    // {50,20,250,120}.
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
    // Owned windows are lifted along with their owner so that they stay above it.
    if (toplevel) Model().LiftOwned(hwnd);
  }
  // Recalculates the client area even when the size stays the same, for a procedure whose answer
  // to WM_NCCALCSIZE has changed.
  if ((flags & SWP_FRAMECHANGED) != 0) {
    RecalcClient(hwnd);
    NotifyMirror(hwnd, DisplayMirror::Change::kStyle);
  }
  SetPlacement(hwnd, rect);
  if (restack) NotifyMirror(hwnd, DisplayMirror::Change::kZOrder);
  // Without SWP_SHOWWINDOW, activation needs a restack of a visible top-level window, so a call
  // with SWP_NOZORDER moves a window without activating it.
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

// The repaint argument is ignored, and stacking order and activation stay as they are.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// SWP_NOACTIVATE is left out, so a visible top-level window is activated as well as raised.
BOOL BringWindowToTop(HWND hwnd) {
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
  if (placement == nullptr) return FALSE;
  std::lock_guard lock(Model().mutex());
  const WindowData* window = Model().Find(hwnd);
  if (window == nullptr) return FALSE;
  placement->showCmd = window->minimized   ? SW_SHOWMINIMIZED
                       : window->maximized ? SW_SHOWMAXIMIZED
                       : (window->style & WS_VISIBLE) != 0 ? SW_SHOWNORMAL
                                                           : SW_HIDE;
  // window->normal is refreshed only just before minimizing or maximizing. In the normal state it
  // may be out of date, so the current rectangle is used.
  placement->rcNormalPosition = (window->minimized || window->maximized) ? window->normal
                                                                          : window->rect;
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  if (rect == nullptr) return FALSE;
  if (hwnd == kDesktop) {
    *rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return TRUE;
  }
  std::lock_guard lock(Model().mutex());
  const WindowData* window = Model().Find(hwnd);
  if (window == nullptr) return FALSE;
  *rect = Model().ScreenRect(*window);
  return TRUE;
}

// The result starts at (0,0), because the stored client rectangle is relative to the window:
// {0,30,800,600} is returned as {0,0,800,570}.
BOOL GetClientRect(HWND hwnd, RECT* rect) {
  if (rect == nullptr) return FALSE;
  if (hwnd == kDesktop) return GetWindowRect(hwnd, rect);
  std::lock_guard lock(Model().mutex());
  const WindowData* window = Model().Find(hwnd);
  if (window == nullptr) return FALSE;
  *rect = RECT{0, 0, window->client.right - window->client.left,
               window->client.bottom - window->client.top};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  if (point == nullptr) return FALSE;
  // The desktop's client area starts at the screen's origin, so the point is already right.
  if (hwnd == kDesktop) return TRUE;
  std::lock_guard lock(Model().mutex());
  const WindowData* window = Model().Find(hwnd);
  if (window == nullptr) return FALSE;
  const POINT origin = Model().ClientOrigin(*window);
  point->x += origin.x;
  point->y += origin.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  if (point == nullptr) return FALSE;
  if (hwnd == kDesktop) return TRUE;
  std::lock_guard lock(Model().mutex());
  const WindowData* window = Model().Find(hwnd);
  if (window == nullptr) return FALSE;
  const POINT origin = Model().ClientOrigin(*window);
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

// Converts the origin of each window to screen coordinates and shifts the points by the
// difference; a null window stands for the screen. With origins (100,50) and (30,20) the shift is
// (70,30), so (5,5) becomes (75,35). The shift is also returned, x in the low word. An unknown
// window gives 0 and leaves the points alone.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  POINT a;
  POINT b;
  if (from != nullptr && !ClientToScreen(from, &a)) return 0;
  if (to != nullptr && !ClientToScreen(to, &b)) return 0;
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
  if (window == nullptr) return 0;
  switch (index) {
    case GWL_STYLE: {
      DWORD style = window->style;
      // The stored style never holds these two bits; they are added from the model's flags when
      // read and stripped when written.
      if (window->minimized) style |= WS_MINIMIZE;
      if (window->maximized) style |= WS_MAXIMIZE;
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
    // One index serves both links: a child reports its parent, a top-level window its owner.
    case GWLP_HWNDPARENT:
      return reinterpret_cast<LONG_PTR>(window->parent != nullptr ? window->parent
                                                                  : window->owner);
    default:
      break;
  }
  // Other indices are byte offsets into the extra data: with 8-byte slots, 0, 8 and 16 are slots
  // 0, 1 and 2. Negative or too large offsets read as 0.
  if (index >= 0 && static_cast<std::size_t>(index) / sizeof(LONG_PTR) < window->extra.size()) {
    return window->extra[static_cast<std::size_t>(index) / sizeof(LONG_PTR)];
  }
  return 0;
}

// Stores one attribute and returns its old value. Notifications wait until the lock is released,
// because SetWindowPos and the mirror are called from there. A return of 0 can mean an unknown
// window or an old value of 0.
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  LONG_PTR old = 0;
  DWORD old_style = 0;
  DWORD new_style = 0;
  DWORD old_ex = 0;
  DWORD new_ex = 0;
  {
    std::lock_guard lock(Model().mutex());
    WindowData* window = Model().Find(hwnd);
    if (window == nullptr) return 0;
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
        // A null procedure is ignored, so the window keeps a working one; the current procedure is
        // still returned.
        if (value != 0) window->proc = reinterpret_cast<WNDPROC>(value);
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
        // Changes the owner of a top-level window only. For a child nothing changes and 0 is
        // returned; its parent is changed with SetParent.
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
        // Extra data means nothing to the mirror, so this returns at once and skips the
        // notifications below.
        return old;
    }
    new_style = window->style;
    new_ex = window->ex_style;
  }
  if (index == GWL_STYLE && old_style != new_style) {
    // The XOR leaves just the bits that changed. Flipping WS_VISIBLE this way updates the mirror
    // but sends no WM_SHOWWINDOW, unlike ShowWindow.
    if ((old_style ^ new_style) & WS_VISIBLE) NotifyMirror(hwnd, DisplayMirror::Change::kVisibility);
    if ((old_style ^ new_style) & WS_DISABLED) NotifyMirror(hwnd, DisplayMirror::Change::kEnabled);
    NotifyMirror(hwnd, DisplayMirror::Change::kStyle);
  }
  if (index == GWL_EXSTYLE && old_ex != new_ex) {
    if ((old_ex ^ new_ex) & WS_EX_TOPMOST) {
      // The topmost bit also decides the place in the stacking order, so the window is restacked
      // without being moved, sized or activated.
      SetWindowPos(hwnd, (new_ex & WS_EX_TOPMOST) != 0 ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    NotifyMirror(hwnd, DisplayMirror::Change::kStyle);
  }
  if (index == GWLP_HWNDPARENT) NotifyMirror(hwnd, DisplayMirror::Change::kParent);
  return old;
}

// An owner is reported for WS_POPUP windows only; another owned top-level window gives null, and
// GetWindow with GW_OWNER must be used for it.
HWND GetParent(HWND hwnd) {
  std::lock_guard lock(Model().mutex());
  const WindowData* window = Model().Find(hwnd);
  if (window == nullptr) return nullptr;
  if (window->parent != nullptr) return window->parent;
  return (window->style & WS_POPUP) != 0 ? window->owner : nullptr;
}

// Moves a window between parents, or between a parent and the top level. Null means failure, so a
// window that was top-level returns the desktop handle as its old parent.
HWND SetParent(HWND hwnd, HWND new_parent) {
  HWND old = nullptr;
  {
    std::lock_guard lock(Model().mutex());
    WindowData* window = Model().Find(hwnd);
    if (window == nullptr) return nullptr;
    // A window placed under itself or a descendant would close the parent chain into a loop, and
    // walks such as IsChild would never end. IsChild locks the mutex again on this thread, so this
    // relies on the mutex allowing that.
    if (new_parent != nullptr && (Model().Find(new_parent) == nullptr || new_parent == hwnd ||
                                  IsChild(hwnd, new_parent))) {
      return nullptr;
    }
    // Taken while the window still hangs under its old parent, because it becomes the rectangle of
    // a window that moves to the top level.
    const RECT screen = Model().ScreenRect(*window);
    old = window->parent != nullptr ? window->parent : kDesktop;
    if (window->parent != nullptr) {
      if (WindowData* parent = Model().Find(window->parent)) std::erase(parent->children, hwnd);
    } else {
      std::erase(Model().toplevels(), hwnd);
    }
    window->parent = new_parent;
    if (new_parent != nullptr) {
      WindowData* parent = Model().Find(new_parent);
      parent->children.insert(parent->children.begin(), hwnd);
      // The style bits and the owner follow the new role: a child has WS_CHILD, no WS_POPUP and no
      // owner.
      window->style = (window->style | WS_CHILD) & ~WS_POPUP;
      window->owner = nullptr;
      // Keep the position the window had in its old parent's coordinates, as Windows does.
    } else {
      window->style &= ~WS_CHILD;
      window->rect = screen;
      Model().toplevels().insert(Model().toplevels().begin(), hwnd);
    }
  }
  NotifyMirror(hwnd, DisplayMirror::Change::kParent);
  return old;
}

// Lists run from top to bottom, so "next" means the window below. For siblings A, B, C, the next
// of B is C and the previous is A; past either end the result is null.
HWND GetWindow(HWND hwnd, UINT relation) {
  std::lock_guard lock(Model().mutex());
  const WindowData* window = Model().Find(hwnd);
  if (window == nullptr) return nullptr;
  // Owner and child are answered first, as they need no sibling list.
  if (relation == GW_OWNER) return window->parent == nullptr ? window->owner : nullptr;
  if (relation == GW_CHILD) return window->children.empty() ? nullptr : window->children.front();
  const std::vector<HWND>* siblings = &Model().toplevels();
  if (window->parent != nullptr) {
    const WindowData* parent = Model().Find(window->parent);
    if (parent == nullptr) return nullptr;
    siblings = &parent->children;
  }
  const auto it = std::find(siblings->begin(), siblings->end(), hwnd);
  switch (relation) {
    case GW_HWNDFIRST:
      return siblings->empty() ? nullptr : siblings->front();
    case GW_HWNDLAST:
      return siblings->empty() ? nullptr : siblings->back();
    case GW_HWNDNEXT:
      return it == siblings->end() || it + 1 == siblings->end() ? nullptr : *(it + 1);
    case GW_HWNDPREV:
      return it == siblings->end() || it == siblings->begin() ? nullptr : *(it - 1);
    default:
      return nullptr;
  }
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  std::lock_guard lock(Model().mutex());
  WindowData* window = Model().Find(hwnd);
  if (window == nullptr) return nullptr;
  switch (flags) {
    case GA_PARENT:
      // A top-level window has the desktop as its parent here, whereas GetParent gives null or the
      // owner.
      return window->parent != nullptr ? window->parent : kDesktop;
    case GA_ROOT:
      return Model().RootOf(hwnd);
    case GA_ROOTOWNER: {
      HWND root = Model().RootOf(hwnd);
      // Climbs from owner to owner. For a button in a dialog owned by a main window, the root is
      // the dialog and the result is the main window.
      for (WindowData* w = Model().Find(root); w != nullptr && w->owner != nullptr;
           w = Model().Find(w->owner)) {
        root = w->owner;
      }
      return root;
    }
    default:
      return nullptr;
  }
}

HWND GetDesktopWindow() { return kDesktop; }

HWND GetTopWindow(HWND hwnd) {
  if (hwnd == nullptr || hwnd == kDesktop) {
    std::lock_guard lock(Model().mutex());
    return Model().toplevels().empty() ? nullptr : Model().toplevels().front();
  }
  return GetWindow(hwnd, GW_CHILD);
}

HWND GetFocus() {
  std::lock_guard lock(Model().mutex());
  return Model().focus(GetCurrentThreadId());
}

// Gives the focus to a window of the calling thread and returns the one that had it before. Null
// takes the focus away; a window of another thread is refused.
HWND SetFocus(HWND hwnd) {
  const HWND previous = GetFocus();
  if (hwnd != nullptr) {
    {
      std::lock_guard lock(Model().mutex());
      const WindowData* window = Model().Find(hwnd);
      if (window == nullptr || !OwnedByCaller(*window)) return nullptr;
    }
    const HWND root = GetAncestor(hwnd, GA_ROOT);
    // The top-level window is activated first. Activation may place the focus on that window
    // itself, and ApplyFocus then moves it on to hwnd.
    if (GetActiveWindow() != root) Activate(root);
  }
  ApplyFocus(hwnd, false);
  return previous;
}

HWND GetActiveWindow() {
  std::lock_guard lock(Model().mutex());
  return Model().active(GetCurrentThreadId());
}

HWND SetActiveWindow(HWND hwnd) {
  // Read before Activate, which replaces it.
  const HWND previous = GetActiveWindow();
  if (!IsWindow(hwnd)) return nullptr;
  Activate(hwnd);
  return previous;
}

HWND GetForegroundWindow() {
  std::lock_guard lock(Model().mutex());
  return Model().foreground();
}

BOOL SetForegroundWindow(HWND hwnd) {
  // The desktop passes IsWindow but has no entry that could be activated, so it is refused
  // separately.
  if (!IsWindow(hwnd) || hwnd == kDesktop) return FALSE;
  const HWND root = GetAncestor(hwnd, GA_ROOT);
  Activate(root);
  const HWND focus = GetFocus();
  // Activate leaves the focus alone if the window was already active, so a missing or outside
  // focus is brought in here.
  if (focus == nullptr || (focus != root && !IsChild(root, focus))) ApplyFocus(root, false);
  return TRUE;
}

HWND GetCapture() {
  std::lock_guard lock(Model().mutex());
  return Model().capture(GetCurrentThreadId());
}

HWND SetCapture(HWND hwnd) {
  HWND previous = nullptr;
  {
    std::lock_guard lock(Model().mutex());
    previous = Model().capture(GetCurrentThreadId());
    // An unknown window changes nothing; the return value is then the window that still holds the
    // capture.
    if (Model().Find(hwnd) == nullptr) return previous;
    Model().set_capture(GetCurrentThreadId(), hwnd);
  }
  // Only a window that really loses the capture is told, with the new holder in lParam. Capturing
  // again for the same window sends nothing.
  if (previous != nullptr && previous != hwnd) {
    SendMessageW(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  }
  return previous;
}

BOOL ReleaseCapture() {
  HWND previous = nullptr;
  {
    std::lock_guard lock(Model().mutex());
    previous = Model().capture(GetCurrentThreadId());
    // Cleared before the message, so GetCapture in the handler already returns null.
    Model().set_capture(GetCurrentThreadId(), nullptr);
  }
  if (previous != nullptr) SendMessageW(previous, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

// Works on a copy, as the callback may create or destroy windows. Those destroyed meanwhile are
// skipped and new ones are not visited. FALSE means that the callback stopped the walk or was
// null.
BOOL EnumWindows(WNDENUMPROC proc, LPARAM param) {
  if (proc == nullptr) return FALSE;
  std::vector<HWND> list;
  {
    std::lock_guard lock(Model().mutex());
    list = Model().toplevels();
  }
  for (HWND hwnd : list) {
    if (IsWindow(hwnd) && !proc(hwnd, param)) return FALSE;
  }
  return TRUE;
}

namespace {
// The caller must hold the model's mutex. Each child is listed before its own children: for A
// holding B and D, with C inside B, the order is B, C, D.
void CollectDescendants(HWND hwnd, std::vector<HWND>* out) {
  const WindowData* window = Model().Find(hwnd);
  if (window == nullptr) return;
  for (HWND child : window->children) {
    out->push_back(child);
    CollectDescendants(child, out);
  }
}
}  // namespace

// Visits all descendants, not just direct children. A null parent enumerates the top-level windows
// instead, and an unknown parent gives an empty list and TRUE.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
  if (proc == nullptr) return FALSE;
  if (parent == nullptr) return EnumWindows(proc, param);
  std::vector<HWND> list;
  {
    std::lock_guard lock(Model().mutex());
    CollectDescendants(parent, &list);
  }
  for (HWND hwnd : list) {
    if (IsWindow(hwnd) && !proc(hwnd, param)) return FALSE;
  }
  return TRUE;
}

BOOL EnumThreadWindows(DWORD thread_id, WNDENUMPROC proc, LPARAM param) {
  if (proc == nullptr) return FALSE;
  std::vector<HWND> list;
  {
    std::lock_guard lock(Model().mutex());
    for (HWND hwnd : Model().toplevels()) {
      const WindowData* window = Model().Find(hwnd);
      if (window != nullptr && window->thread_id == thread_id) list.push_back(hwnd);
    }
  }
  for (HWND hwnd : list) {
    if (IsWindow(hwnd) && !proc(hwnd, param)) return FALSE;
  }
  return TRUE;
}

// Searches one level, from top to bottom, for the first window that matches both names; a null
// name matches anything. Passing the last result as child_after finds the next match.
HWND FindWindowExW(HWND parent, HWND child_after, LPCWSTR class_name, LPCWSTR window_name) {
  std::lock_guard lock(Model().mutex());
  const std::vector<HWND>* list = &Model().toplevels();
  if (parent != nullptr && parent != kDesktop) {
    const WindowData* window = Model().Find(parent);
    if (window == nullptr) return nullptr;
    list = &window->children;
  }
  auto it = list->begin();
  if (child_after != nullptr) {
    it = std::find(list->begin(), list->end(), child_after);
    // If child_after is not in this list there is no place to resume from, so the search fails
    // instead of starting over.
    if (it == list->end()) return nullptr;
    ++it;
  }
  // Class names given as atoms (MAKEINTATOM) are not kept: such a search matches nothing.
  const bool atom = class_name != nullptr && reinterpret_cast<std::uintptr_t>(class_name) < 0x10000;
  for (; it != list->end(); ++it) {
    const WindowData* window = Model().Find(*it);
    if (window == nullptr || atom) continue;
    if (class_name != nullptr && !ClassNameEquals(window->class_name, class_name)) continue;
    if (window_name != nullptr && window->text != window_name) continue;
    return *it;
  }
  return nullptr;
}

HWND FindWindowW(LPCWSTR class_name, LPCWSTR window_name) {
  return FindWindowExW(nullptr, nullptr, class_name, window_name);
}

// Reads the stored text without sending a message to the procedure. For an unknown window the
// buffer is still set to an empty string, so callers need not check the result first.
int GetWindowTextW(HWND hwnd, LPWSTR buffer, int max_count) {
  std::lock_guard lock(Model().mutex());
  const WindowData* window = Model().Find(hwnd);
  if (window == nullptr) {
    if (buffer != nullptr && max_count > 0) buffer[0] = 0;
    return 0;
  }
  int copied = 0;
  CopyText(window->text, buffer, max_count, &copied);
  return copied;
}

// Counts UTF-16 units without the terminating NUL, so a buffer for GetWindowTextW needs one more.
int GetWindowTextLengthW(HWND hwnd) {
  std::lock_guard lock(Model().mutex());
  const WindowData* window = Model().Find(hwnd);
  return window != nullptr ? static_cast<int>(window->text.size()) : 0;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (!IsWindow(hwnd)) return FALSE;
  // The text is not stored here: it goes through the window's procedure, which may handle
  // WM_SETTEXT itself and decides the result.
  return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0 ? TRUE : FALSE;
}

namespace {
// The caller must hold the mutex. A region, if set, narrows the rectangle and is tested in
// coordinates relative to the window's corner. Points on the right and bottom edges lie outside.
bool Hit(const WindowData& window, POINT screen) {
  const RECT rect = Model().ScreenRect(window);
  if (!PtInRect(&rect, screen)) return false;
  if (window.region) return window.region->Contains(screen.x - rect.left, screen.y - rect.top);
  return true;
}

// Descends into the topmost child under the point until none is hit, and then returns the window
// reached. Hidden and disabled children are passed over, so the point falls through to a sibling
// below or to the parent.
HWND DeepestAt(HWND hwnd, POINT screen) {
  const WindowData* window = Model().Find(hwnd);
  if (window == nullptr) return nullptr;
  for (HWND child : window->children) {
    const WindowData* c = Model().Find(child);
    if (c == nullptr || (c->style & WS_VISIBLE) == 0 || (c->style & WS_DISABLED) != 0) continue;
    if (Hit(*c, screen)) return DeepestAt(child, screen);
  }
  return hwnd;
}
}  // namespace

HWND WindowFromPoint(POINT point) {
  std::lock_guard lock(Model().mutex());
  for (HWND hwnd : Model().toplevels()) {
    const WindowData* window = Model().Find(hwnd);
    // A minimized window keeps its old rectangle and must be skipped, or it would catch points
    // where nothing is shown. A disabled top-level window is still found, unlike a disabled child.
    if (window == nullptr || (window->style & WS_VISIBLE) == 0 || window->minimized) continue;
    if (Hit(*window, point)) return DeepestAt(hwnd, point);
  }
  return nullptr;
}

// Takes a point in the parent's client coordinates and looks at direct children only, including
// hidden and disabled ones. A point outside the parent gives null; one inside that hits no child
// gives the parent.
HWND ChildWindowFromPoint(HWND parent, POINT point) {
  std::lock_guard lock(Model().mutex());
  const WindowData* window = Model().Find(parent);
  if (window == nullptr) return nullptr;
  const POINT origin = Model().ClientOrigin(*window);
  const POINT screen{point.x + origin.x, point.y + origin.y};
  if (!Hit(*window, screen)) return nullptr;
  for (HWND child : window->children) {
    const WindowData* c = Model().Find(child);
    if (c != nullptr && Hit(*c, screen)) return child;
  }
  return parent;
}
