/*
 * Keeps the process-wide record of windows and window classes and answers questions of stacking,
 * geometry and per-thread focus from it. A map keyed by handle owns the windows, while parents,
 * owners, children and the z-order list (top first) are bare handles, so each link is resolved
 * through Find and may come back null. The model's methods take no lock themselves; callers hold
 * mutex() around them and let it go before they send messages. NotifyMirror then carries a change
 * to the display, directly on the display thread and through the GLib main context from another
 * one.
 */
#include "platform/win/windows/internal/window_model.h"

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>

namespace kelvo::win {

bool RegionShape::Contains(int x, int y) const {
  if (x < box.left || x >= box.right || y < box.top || y >= box.bottom)
    return false;
  // The ellipse sizes are full diameters, so they are halved to radii. Clamping to the box keeps
  // opposite corners from overlapping: an ellipse 300 wide in a box 100 wide gives rx = 50.
  const int rx = std::min(ellipse_width, box.right - box.left) / 2;
  const int ry = std::min(ellipse_height, box.bottom - box.top) / 2;
  // A zero radius means square corners, and leaving here also keeps the divisions below from
  // dividing by zero.
  if (rx <= 0 || ry <= 0)
    return true;
  // Inside a corner square, the point must lie within that corner's ellipse quarter.
  int cx = 0;
  int cy = 0;
  if (x < box.left + rx) {
    cx = box.left + rx;
  } else if (x >= box.right - rx) {
    // The right edge is exclusive, hence the extra 1. For a box from 0 to 100 with rx = 10 the
    // centres are 10 and 89, so x = 0 and x = 99 are both 10 away from theirs.
    cx = box.right - rx - 1;
  } else {
    return true;
  }
  if (y < box.top + ry) {
    cy = box.top + ry;
  } else if (y >= box.bottom - ry) {
    cy = box.bottom - ry - 1;
  } else {
    return true;
  }
  // Scaling by the radii turns the ellipse into a unit circle. With both radii 10 and centre
  // 10,10, the point 3,3 gives 0.49 + 0.49 = 0.98 and is inside; 2,2 gives 1.28 and is outside.
  const double dx = (x - cx) / static_cast<double>(rx);
  const double dy = (y - cy) / static_cast<double>(ry);
  return dx * dx + dy * dy <= 1.0;
}

bool LayeredTransparentAt(const WindowData& window, int x, int y) {
  if ((window.ex_style & WS_EX_LAYERED) == 0 || !window.layered)
    return false;
  cairo_surface_t* image = window.layered.get();
  if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(image) ||
      y >= cairo_image_surface_get_height(image)) {
    // Outside the image there is nothing to hit, so a window larger than its image is see-through
    // there.
    return true;
  }
  // ARGB32 keeps each pixel as a native-endian 32-bit word with alpha in the top byte.
  const unsigned char* row = cairo_image_surface_get_data(image) +
                             static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(image);
  std::uint32_t pixel = 0;
  std::memcpy(&pixel, row + static_cast<std::ptrdiff_t>(x) * 4, sizeof pixel);
  // Only alpha 0 counts as a hole; a pixel with alpha 1 still belongs to the window.
  return (pixel >> 24) == 0;
}

WindowModel& WindowModel::Get() {
  static WindowModel model;
  return model;
}

// The pointer is borrowed from the map and dies with Remove, so callers look the handle up again
// after they have released the mutex.
WindowData* WindowModel::Find(HWND hwnd) {
  const auto it = windows_.find(hwnd);
  return it == windows_.end() ? nullptr : it->second.get();
}

// Only the map is filled here; linking into toplevels_ or the parent's children is left to the
// caller. The reference outlives the move because the object itself stays where it is.
WindowData& WindowModel::Add(std::unique_ptr<WindowData> window) {
  WindowData& ref = *window;
  windows_[window->hwnd] = std::move(window);
  return ref;
}

void WindowModel::Remove(HWND hwnd) {
  WindowData* window = Find(hwnd);
  if (window == nullptr)
    return;
  if (window->parent != nullptr) {
    if (WindowData* parent = Find(window->parent))
      std::erase(parent->children, hwnd);
  } else {
    std::erase(toplevels_, hwnd);
  }
  // Each thread's entry is checked, so no thread is left with the dead handle as focus, active or
  // capture window. The entry stays with null, which reads the same as a missing one.
  for (auto* map : {&focus_, &active_, &capture_}) {
    for (auto& [thread, value] : *map) {
      if (value == hwnd)
        value = nullptr;
    }
  }
  if (foreground_ == hwnd)
    foreground_ = nullptr;
  // This frees the data that window points to, so it has to come after the links above are undone.
  windows_.erase(hwnd);
}

HWND WindowModel::NewHandle() {
  const std::uintptr_t value = next_handle_;
  next_handle_ += 4;
  return reinterpret_cast<HWND>(value);
}

// The result points into classes_, so it must not be kept across AddClass or RemoveClass.
const WindowClassData* WindowModel::FindClass(std::u16string_view name) const {
  for (const auto& data : classes_) {
    if (ClassNameEquals(data.name, name))
      return &data;
  }
  return nullptr;
}

// Returns 0 when the name is already taken, compared without regard to ASCII case.
ATOM WindowModel::AddClass(WindowClassData data) {
  if (FindClass(data.name) != nullptr)
    return 0;
  data.atom = next_atom_++;
  const ATOM atom = data.atom;
  classes_.push_back(std::move(data));
  return atom;
}

bool WindowModel::RemoveClass(std::u16string_view name) {
  const auto it = std::find_if(classes_.begin(), classes_.end(),
                               [&](const auto& data) { return ClassNameEquals(data.name, name); });
  if (it == classes_.end())
    return false;
  classes_.erase(it);
  return true;
}

void WindowModel::Restack(HWND hwnd, HWND insert_after) {
  WindowData* window = Find(hwnd);
  if (window == nullptr)
    return;
  std::vector<HWND>* list = &toplevels_;
  if (window->parent != nullptr) {
    WindowData* parent = Find(window->parent);
    if (parent == nullptr)
      return;
    list = &parent->children;
  }
  // Taken out before the new place is looked up, so the handle is never in the list twice and no
  // iterator is held across the erase.
  std::erase(*list, hwnd);
  const bool toplevel = window->parent == nullptr;
  // False for a child window, so sibling lists have no topmost band.
  auto is_topmost = [&](HWND other) {
    const WindowData* w = Find(other);
    return toplevel && w != nullptr && (w->ex_style & WS_EX_TOPMOST) != 0;
  };
  if (insert_after == HWND_TOPMOST) {
    window->ex_style |= toplevel ? WS_EX_TOPMOST : 0;
    list->insert(list->begin(), hwnd);
    return;
  }
  if (insert_after == HWND_NOTOPMOST)
    window->ex_style &= ~WS_EX_TOPMOST;
  // Read after HWND_NOTOPMOST has cleared the flag, so that such a window is placed below the
  // topmost band further down.
  const bool topmost = is_topmost(hwnd);
  if (insert_after == HWND_BOTTOM) {
    // The bottom lies below the ordinary windows, so a topmost window has to give up its flag to
    // keep the topmost ones together at the front.
    if (topmost)
      window->ex_style &= ~WS_EX_TOPMOST;
    list->push_back(hwnd);
    return;
  }
  if (insert_after == HWND_TOP || insert_after == HWND_NOTOPMOST) {
    // The top of the window's band: above every other non-topmost (or topmost) window.
    auto it = list->begin();
    // With T1, T2 topmost and A, B ordinary, raising B in T1 T2 A B skips two entries and gives T1
    // T2 B A.
    if (!topmost) {
      while (it != list->end() && is_topmost(*it))
        ++it;
    }
    list->insert(it, hwnd);
    return;
  }
  auto it = std::find(list->begin(), list->end(), insert_after);
  if (it == list->end()) {
    list->insert(list->begin(), hwnd);
  } else {
    list->insert(it + 1, hwnd);
  }
}

void WindowModel::LiftOwned(HWND hwnd) {
  std::vector<HWND> owned;
  // Collected first, because the loop below edits toplevels_ while it works.
  for (HWND other : toplevels_) {
    const WindowData* w = Find(other);
    if (w != nullptr && w->owner == hwnd)
      owned.push_back(other);
  }
  // Keep the owned windows' order among themselves; place them right above the owner.
  for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
    std::erase(toplevels_, *it);
    auto pos = std::find(toplevels_.begin(), toplevels_.end(), hwnd);
    const WindowData* w = Find(*it);
    if (w != nullptr && (w->ex_style & WS_EX_TOPMOST) != 0)
      pos = toplevels_.begin();
    toplevels_.insert(pos, *it);
    // Windows owned by this one follow it in turn. The recursion ends only because ownership has
    // no cycles.
    LiftOwned(*it);
  }
}

// A child's rect is relative to its parent's client area, so this and ClientOrigin call each other
// up the parent chain. A top-level at 100,50 with its client area at 8,30 puts a child at 10,5 on
// screen at 118,85.
RECT WindowModel::ScreenRect(const WindowData& window) {
  RECT rect = window.rect;
  if (window.parent != nullptr) {
    if (WindowData* parent = Find(window.parent)) {
      const POINT origin = ClientOrigin(*parent);
      rect.left += origin.x;
      rect.right += origin.x;
      rect.top += origin.y;
      rect.bottom += origin.y;
    }
  }
  return rect;
}

POINT WindowModel::ClientOrigin(const WindowData& window) {
  const RECT rect = ScreenRect(window);
  return POINT{rect.left + window.client.left, rect.top + window.client.top};
}

// Follows parents only; a hidden owner does not make its popup count as hidden here.
bool WindowModel::IsVisibleChain(const WindowData& window) {
  const WindowData* current = &window;
  while (current != nullptr) {
    if ((current->style & WS_VISIBLE) == 0)
      return false;
    current = current->parent != nullptr ? Find(current->parent) : nullptr;
  }
  return true;
}

HWND WindowModel::RootOf(HWND hwnd) {
  WindowData* window = Find(hwnd);
  while (window != nullptr && window->parent != nullptr) {
    WindowData* parent = Find(window->parent);
    if (parent == nullptr)
      break;
    window = parent;
  }
  return window != nullptr ? window->hwnd : nullptr;
}

// A thread without an entry reads as null, just like one whose focus was cleared. active() and
// capture() follow the same rule.
HWND WindowModel::focus(DWORD thread) const {
  const auto it = focus_.find(thread);
  return it == focus_.end() ? nullptr : it->second;
}
void WindowModel::set_focus(DWORD thread, HWND hwnd) {
  focus_[thread] = hwnd;
}
HWND WindowModel::active(DWORD thread) const {
  const auto it = active_.find(thread);
  return it == active_.end() ? nullptr : it->second;
}
void WindowModel::set_active(DWORD thread, HWND hwnd) {
  active_[thread] = hwnd;
}
HWND WindowModel::capture(DWORD thread) const {
  const auto it = capture_.find(thread);
  return it == capture_.end() ? nullptr : it->second;
}
void WindowModel::set_capture(DWORD thread, HWND hwnd) {
  capture_[thread] = hwnd;
}

std::vector<HWND> WindowModel::AllWindows() const {
  std::vector<HWND> all;
  all.reserve(windows_.size());
  for (const auto& [hwnd, data] : windows_)
    all.push_back(hwnd);
  return all;
}

// Grows the list by one and shifts the rest up from the back: A B becomes A A B, then hwnd A B.
void InsertFirst(std::vector<HWND>& list, HWND hwnd) {
  list.resize(list.size() + 1);
  std::move_backward(list.begin(), list.end() - 1, list.end());
  list.front() = hwnd;
}

bool ClassNameEquals(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size())
    return false;
  // Folds only A to Z, so "Edit" matches "EDIT" while accented letters must match exactly.
  auto lower = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? c + (u'a' - u'A') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i]))
      return false;
  }
  return true;
}

std::u16string ToU16(LPCWSTR text) {
  return text != nullptr ? std::u16string(text) : u"";
}

namespace {
std::atomic<DisplayMirror*> g_mirror{nullptr};
std::atomic<DWORD> g_display_thread{0};

struct MirrorCall {
  HWND hwnd;
  DisplayMirror::Change change;
};
}  // namespace

void SetDisplayMirror(DisplayMirror* mirror, DWORD display_thread) {
  // The thread is stored before the mirror, so whoever sees the new mirror also sees the thread
  // that goes with it.
  g_display_thread = display_thread;
  g_mirror = mirror;
}

DisplayMirror* GetDisplayMirror() {
  return g_mirror.load();
}
DWORD DisplayThread() {
  return g_display_thread.load();
}

void NotifyMirror(HWND hwnd, DisplayMirror::Change change) {
  DisplayMirror* mirror = g_mirror.load();
  if (mirror == nullptr)
    return;
  {
    // The lock covers only the check and ends with this block, so Apply is not called under it.
    std::lock_guard lock(WindowModel::Get().mutex());
    const WindowData* window = WindowModel::Get().Find(hwnd);
    if (window == nullptr || !window->mirrored)
      return;
  }
  if (GetCurrentThreadId() == g_display_thread.load()) {
    mirror->Apply(hwnd, change);
    return;
  }
  // Another thread changed a mirrored window: the display thread applies the change later,
  // reading the model state as it then is.
  auto call = std::make_unique<MirrorCall>(MirrorCall{hwnd, change});
  // The null context is GLib's global default one. The call record belongs to GLib from here on,
  // and the last argument frees it once the callback is done.
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        const auto* c = static_cast<MirrorCall*>(data);
        // Checked again at run time, since the mirror may have been withdrawn or the window
        // destroyed while the call was waiting.
        if (DisplayMirror* m = g_mirror.load(); m != nullptr && IsWindow(c->hwnd)) {
          m->Apply(c->hwnd, c->change);
        }
        return G_SOURCE_REMOVE;
      },
      call.release(),
      [](gpointer data) { std::unique_ptr<MirrorCall>(static_cast<MirrorCall*>(data)); });
}

}  // namespace kelvo::win
