// Parents, owners and the z-order: who a window belongs to and what lies next to it.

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

// Answers who a window's parent, owner, root and neighbours are, and moves a window from one
// parent to another. A window sits in its parent's children list or, without a parent, in the
// model's top-level list; both run from the top of the z-order down, so SetParent takes the handle
// out of one before putting it into the other. SetParent calls IsChild with the model's mutex
// already held, so that mutex has to be recursive.
WindowModel& Model() {
  return WindowModel::Get();
}

}  // namespace

using namespace kelvo::win;

// A top-level window without WS_POPUP gives null even when it has an owner; GetWindow with
// GW_OWNER still reports that owner.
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
    // A window may not go under itself or a descendant: a loop in the parent chain would keep the
    // walk in IsChild going for ever.
    if (new_parent != nullptr &&
        (Model().Find(new_parent) == nullptr || new_parent == hwnd || IsChild(hwnd, new_parent))) {
      return nullptr;
    }
    const RECT screen = Model().ScreenRect(*window);
    // A top-level window reports the desktop as its old parent, which leaves null to mean failure.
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
      // A top-level rect is in screen coordinates: a child at 10,20 whose parent's client area
      // starts at 300,200 ends up at 310,220.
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
  // Next and previous test for end() before stepping. In a list A, B, C, the next of C and the
  // previous of A are both null.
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
      // Unlike GetParent, this gives the desktop for a top-level window and does not look at the
      // owner.
      return window->parent != nullptr ? window->parent : DesktopHandle();
    case GA_ROOT:
      return Model().RootOf(hwnd);
    case GA_ROOTOWNER: {
      HWND root = Model().RootOf(hwnd);
      // Climbs from owner to owner: for a button in dialog D owned by window M, root starts as D
      // and ends as M.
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

// Walks up from hwnd, so a descendant at any depth counts. A window is not its own child, and
// owner links are ignored.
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
