// Which window lies under a point.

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

// The right and bottom edges are outside, as PtInRect tests them: with left 100 and right 200, x
// 199 hits and 200 misses. A region is in window coordinates, so screen x 130 is tested there as
// 30.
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

// Needs the model mutex held and a point already known to hit hwnd. Children are in z-order, so
// the first visible, enabled one hit takes the point and its siblings are not tried after it. If
// none is hit, the answer is hwnd itself.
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

using namespace kelvo::win;

// The lock spans the whole walk because Find hands out pointers into the model. A window whose
// image is transparent at the point leaves the search to the next one below.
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

// Looks at direct children only, and by Hit alone: hidden, disabled and transparent children count
// too.
HWND ChildWindowFromPoint(HWND parent, POINT point) {
  std::lock_guard lock(Model().mutex());
  const WindowData* window = Model().Find(parent);
  if (window == nullptr)
    return nullptr;
  const POINT origin = Model().ClientOrigin(*window);
  // Hit works in screen coordinates: client point (10, 20) with the client origin at (300, 200)
  // becomes (310, 220).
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
