// The window tree: parents and owners, z-order walks, focus, activation and capture,
// enumeration and lookup, window texts and hit testing.

#include <unistd.h>

#include <algorithm>

#include "platform/win/windows/internal/thread_queue.h"
#include "platform/win/windows/internal/window_model.h"
#include "platform/win/windows/internal/window_ops.h"

using kelvo::win::DisplayMirror;
using kelvo::win::NotifyMirror;
using kelvo::win::WindowData;
using kelvo::win::WindowModel;

using namespace kelvo::win;

namespace {

WindowModel& Model() {
  return WindowModel::Get();
}

}  // namespace

HWND GetParent(HWND hwnd) {
  std::lock_guard lock(Model().mutex());
  const WindowData* window = Model().Find(hwnd);
  if (window == nullptr)
    return nullptr;
  if (window->parent != nullptr)
    return window->parent;
  return (window->style & WS_POPUP) != 0 ? window->owner : nullptr;
}

HWND SetParent(HWND hwnd, HWND new_parent) {
  HWND old = nullptr;
  {
    std::lock_guard lock(Model().mutex());
    WindowData* window = Model().Find(hwnd);
    if (window == nullptr)
      return nullptr;
    if (new_parent != nullptr &&
        (Model().Find(new_parent) == nullptr || new_parent == hwnd || IsChild(hwnd, new_parent))) {
      return nullptr;
    }
    const RECT screen = Model().ScreenRect(*window);
    old = window->parent != nullptr ? window->parent : DesktopHandle();
    if (window->parent != nullptr) {
      if (WindowData* parent = Model().Find(window->parent))
        std::erase(parent->children, hwnd);
    } else {
      std::erase(Model().toplevels(), hwnd);
    }
    window->parent = new_parent;
    if (WindowData* parent = new_parent != nullptr ? Model().Find(new_parent) : nullptr) {
      InsertFirst(parent->children, hwnd);
      window->style = (window->style | WS_CHILD) & ~WS_POPUP;
      window->owner = nullptr;
      // Keep the position the window had in its old parent's coordinates, as Windows does.
    } else {
      window->style &= ~WS_CHILD;
      window->rect = screen;
      InsertFirst(Model().toplevels(), hwnd);
    }
  }
  NotifyMirror(hwnd, DisplayMirror::Change::kParent);
  return old;
}

HWND GetWindow(HWND hwnd, UINT relation) {
  std::lock_guard lock(Model().mutex());
  const WindowData* window = Model().Find(hwnd);
  if (window == nullptr)
    return nullptr;
  if (relation == GW_OWNER)
    return window->parent == nullptr ? window->owner : nullptr;
  if (relation == GW_CHILD)
    return window->children.empty() ? nullptr : window->children.front();
  const std::vector<HWND>* siblings = &Model().toplevels();
  if (window->parent != nullptr) {
    const WindowData* parent = Model().Find(window->parent);
    if (parent == nullptr)
      return nullptr;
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
  if (window == nullptr)
    return nullptr;
  switch (flags) {
    case GA_PARENT:
      return window->parent != nullptr ? window->parent : DesktopHandle();
    case GA_ROOT:
      return Model().RootOf(hwnd);
    case GA_ROOTOWNER: {
      HWND root = Model().RootOf(hwnd);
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

HWND GetDesktopWindow() {
  return DesktopHandle();
}

HWND GetTopWindow(HWND hwnd) {
  if (hwnd == nullptr || hwnd == DesktopHandle()) {
    std::lock_guard lock(Model().mutex());
    return Model().toplevels().empty() ? nullptr : Model().toplevels().front();
  }
  return GetWindow(hwnd, GW_CHILD);
}

HWND GetFocus() {
  std::lock_guard lock(Model().mutex());
  return Model().focus(GetCurrentThreadId());
}

HWND SetFocus(HWND hwnd) {
  const HWND previous = GetFocus();
  if (hwnd != nullptr) {
    {
      std::lock_guard lock(Model().mutex());
      const WindowData* window = Model().Find(hwnd);
      if (window == nullptr || !OwnedByCaller(*window))
        return nullptr;
    }
    const HWND root = GetAncestor(hwnd, GA_ROOT);
    if (GetActiveWindow() != root)
      Activate(root);
  }
  ApplyFocus(hwnd, false);
  return previous;
}

HWND GetActiveWindow() {
  std::lock_guard lock(Model().mutex());
  return Model().active(GetCurrentThreadId());
}

HWND SetActiveWindow(HWND hwnd) {
  const HWND previous = GetActiveWindow();
  if (!IsWindow(hwnd))
    return nullptr;
  Activate(hwnd);
  return previous;
}

HWND GetForegroundWindow() {
  std::lock_guard lock(Model().mutex());
  return Model().foreground();
}

BOOL SetForegroundWindow(HWND hwnd) {
  if (!IsWindow(hwnd) || hwnd == DesktopHandle())
    return FALSE;
  const HWND root = GetAncestor(hwnd, GA_ROOT);
  Activate(root);
  const HWND focus = GetFocus();
  if (focus == nullptr || (focus != root && !IsChild(root, focus)))
    ApplyFocus(root, false);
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
    if (Model().Find(hwnd) == nullptr)
      return previous;
    Model().set_capture(GetCurrentThreadId(), hwnd);
  }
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
    Model().set_capture(GetCurrentThreadId(), nullptr);
  }
  if (previous != nullptr)
    SendMessageW(previous, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
  return track != nullptr && (track->hwndTrack == nullptr || IsWindow(track->hwndTrack)) ? TRUE
                                                                                         : FALSE;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM param) {
  if (proc == nullptr)
    return FALSE;
  std::vector<HWND> list;
  {
    std::lock_guard lock(Model().mutex());
    list = Model().toplevels();
  }
  for (HWND hwnd : list) {
    if (IsWindow(hwnd) && !proc(hwnd, param))
      return FALSE;
  }
  return TRUE;
}

namespace {
void CollectDescendants(HWND hwnd, std::vector<HWND>* out) {
  const WindowData* window = Model().Find(hwnd);
  if (window == nullptr)
    return;
  for (HWND child : window->children) {
    out->push_back(child);
    CollectDescendants(child, out);
  }
}
}  // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
  if (proc == nullptr)
    return FALSE;
  if (parent == nullptr)
    return EnumWindows(proc, param);
  std::vector<HWND> list;
  {
    std::lock_guard lock(Model().mutex());
    CollectDescendants(parent, &list);
  }
  for (HWND hwnd : list) {
    if (IsWindow(hwnd) && !proc(hwnd, param))
      return FALSE;
  }
  return TRUE;
}

BOOL EnumThreadWindows(DWORD thread_id, WNDENUMPROC proc, LPARAM param) {
  if (proc == nullptr)
    return FALSE;
  std::vector<HWND> list;
  {
    std::lock_guard lock(Model().mutex());
    for (HWND hwnd : Model().toplevels()) {
      const WindowData* window = Model().Find(hwnd);
      if (window != nullptr && window->thread_id == thread_id)
        list.push_back(hwnd);
    }
  }
  for (HWND hwnd : list) {
    if (IsWindow(hwnd) && !proc(hwnd, param))
      return FALSE;
  }
  return TRUE;
}

HWND FindWindowExW(HWND parent, HWND child_after, LPCWSTR class_name, LPCWSTR window_name) {
  std::lock_guard lock(Model().mutex());
  const std::vector<HWND>* list = &Model().toplevels();
  if (parent != nullptr && parent != DesktopHandle()) {
    const WindowData* window = Model().Find(parent);
    if (window == nullptr)
      return nullptr;
    list = &window->children;
  }
  auto it = list->begin();
  if (child_after != nullptr) {
    it = std::find(list->begin(), list->end(), child_after);
    if (it == list->end())
      return nullptr;
    ++it;
  }
  // Class names given as atoms (MAKEINTATOM) are not kept: such a search matches nothing.
  const bool atom = class_name != nullptr && reinterpret_cast<std::uintptr_t>(class_name) < 0x10000;
  for (; it != list->end(); ++it) {
    const WindowData* window = Model().Find(*it);
    if (window == nullptr || atom)
      continue;
    if (class_name != nullptr && !ClassNameEquals(window->class_name, class_name))
      continue;
    if (window_name != nullptr && window->text != window_name)
      continue;
    return *it;
  }
  return nullptr;
}

HWND FindWindowW(LPCWSTR class_name, LPCWSTR window_name) {
  return FindWindowExW(nullptr, nullptr, class_name, window_name);
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int max_count) {
  std::lock_guard lock(Model().mutex());
  const WindowData* window = Model().Find(hwnd);
  if (window == nullptr) {
    if (buffer != nullptr && max_count > 0)
      buffer[0] = 0;
    return 0;
  }
  return CopyWindowText(window->text, buffer, max_count);
}

int GetWindowTextLengthW(HWND hwnd) {
  std::lock_guard lock(Model().mutex());
  const WindowData* window = Model().Find(hwnd);
  return window != nullptr ? static_cast<int>(window->text.size()) : 0;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (!IsWindow(hwnd))
    return FALSE;
  return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0 ? TRUE : FALSE;
}

namespace {
bool Hit(const WindowData& window, POINT screen) {
  const RECT rect = Model().ScreenRect(window);
  if (!PtInRect(&rect, screen))
    return false;
  if (window.region)
    return window.region->Contains(screen.x - rect.left, screen.y - rect.top);
  return true;
}

// Hit for the pointer: a layered window is also passed where its image is fully transparent.
bool PointerHit(const WindowData& window, POINT screen) {
  if (!Hit(window, screen))
    return false;
  const RECT rect = Model().ScreenRect(window);
  return !LayeredTransparentAt(window, screen.x - rect.left, screen.y - rect.top);
}

HWND DeepestAt(HWND hwnd, POINT screen) {
  const WindowData* window = Model().Find(hwnd);
  if (window == nullptr)
    return nullptr;
  for (HWND child : window->children) {
    const WindowData* c = Model().Find(child);
    if (c == nullptr || (c->style & WS_VISIBLE) == 0 || (c->style & WS_DISABLED) != 0)
      continue;
    if (PointerHit(*c, screen))
      return DeepestAt(child, screen);
  }
  return hwnd;
}
}  // namespace

HWND WindowFromPoint(POINT point) {
  std::lock_guard lock(Model().mutex());
  for (HWND hwnd : Model().toplevels()) {
    const WindowData* window = Model().Find(hwnd);
    if (window == nullptr || (window->style & WS_VISIBLE) == 0 || window->minimized)
      continue;
    if (PointerHit(*window, point))
      return DeepestAt(hwnd, point);
  }
  return nullptr;
}

HWND ChildWindowFromPoint(HWND parent, POINT point) {
  std::lock_guard lock(Model().mutex());
  const WindowData* window = Model().Find(parent);
  if (window == nullptr)
    return nullptr;
  const POINT origin = Model().ClientOrigin(*window);
  const POINT screen{point.x + origin.x, point.y + origin.y};
  if (!Hit(*window, screen))
    return nullptr;
  for (HWND child : window->children) {
    const WindowData* c = Model().Find(child);
    if (c != nullptr && Hit(*c, screen))
      return child;
  }
  return parent;
}
