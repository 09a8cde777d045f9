// Regions and window regions.

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/win/windows/internal/window_model.h"

using kelvo::win::RegionShape;
using kelvo::win::WindowData;
using kelvo::win::WindowModel;

namespace {

// Guards both the region table and the handle counter. No function here holds it together with the
// window model's mutex: SetWindowRgn and GetWindowRgn release one before they take the other,
// which rules out a lock order problem between them.
std::mutex g_region_mutex;
std::map<HRGN, RegionShape> g_regions;
// Handles are 0x40000, 0x40004 and so on. The counter never steps back, so a deleted handle is not
// handed out again for a newer region.
std::uintptr_t g_next_region = 0x40000;

HRGN AddRegion(const RegionShape& shape) {
  std::lock_guard lock(g_region_mutex);
  const HRGN handle = reinterpret_cast<HRGN>(g_next_region);
  g_next_region += 4;
  g_regions[handle] = shape;
  return handle;
}

// Accepts the corners in either order: (30, 5, 10, 20) becomes {10, 5, 30, 20}.
RECT Normalized(int left, int top, int right, int bottom) {
  return RECT{std::min(left, right), std::min(top, bottom), std::max(left, right),
              std::max(top, bottom)};
}

}  // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  return AddRegion(RegionShape{Normalized(left, top, right, bottom), 0, 0});
}

HRGN CreateRoundRectRgn(int left,
                        int top,
                        int right,
                        int bottom,
                        int ellipse_width,
                        int ellipse_height) {
  // A negative ellipse size counts as 0, which GetRgnBox reports as a simple region.
  return AddRegion(RegionShape{Normalized(left, top, right, bottom), std::max(0, ellipse_width),
                               std::max(0, ellipse_height)});
}

BOOL DeleteObject(HGDIOBJ object) {
  std::lock_guard lock(g_region_mutex);
  return g_regions.erase(static_cast<HRGN>(object)) > 0 ? TRUE : FALSE;
}

BOOL PtInRegion(HRGN region, int x, int y) {
  std::lock_guard lock(g_region_mutex);
  const auto it = g_regions.find(region);
  return it != g_regions.end() && it->second.Contains(x, y) ? TRUE : FALSE;
}

int GetRgnBox(HRGN region, RECT* rect) {
  std::lock_guard lock(g_region_mutex);
  const auto it = g_regions.find(region);
  if (it == g_regions.end() || rect == nullptr)
    return ERROR_REGION;
  *rect = it->second.box;
  // The box is written before this test, so an empty region still fills the caller's rectangle; an
  // unknown handle leaves it untouched.
  if (IsRectEmpty(rect))
    return NULLREGION;
  return it->second.ellipse_width > 0 && it->second.ellipse_height > 0 ? COMPLEXREGION
                                                                       : SIMPLEREGION;
}

int SetWindowRgn(HWND hwnd, HRGN region, BOOL) {
  std::optional<RegionShape> shape;
  if (region != nullptr) {
    std::lock_guard lock(g_region_mutex);
    const auto it = g_regions.find(region);
    if (it == g_regions.end())
      return 0;
    // The shape is copied out, so the window does not depend on the table entry that is deleted
    // below.
    shape = it->second;
  }
  {
    auto& model = WindowModel::Get();
    std::lock_guard lock(model.mutex());
    WindowData* window = model.Find(hwnd);
    if (window == nullptr)
      return 0;
    // With a null region the shape is still unset here, and that clears the window's region.
    window->region = shape;
  }
  // The window owns the region from now on; the handle is no longer the caller's.
  if (region != nullptr)
    DeleteObject(region);
  kelvo::win::NotifyMirror(hwnd, kelvo::win::DisplayMirror::Change::kRegion);
  return 1;
}

int GetWindowRgn(HWND hwnd, HRGN region) {
  std::optional<RegionShape> shape;
  {
    auto& model = WindowModel::Get();
    std::lock_guard lock(model.mutex());
    const WindowData* window = model.Find(hwnd);
    if (window == nullptr || !window->region)
      return ERROR_REGION;
    shape = window->region;
  }
  std::lock_guard lock(g_region_mutex);
  const auto it = g_regions.find(region);
  if (it == g_regions.end())
    return ERROR_REGION;
  // Overwrites the shape behind the caller's handle, which must therefore already name a region in
  // the table.
  it->second = *shape;
  if (IsRectEmpty(&shape->box))
    return NULLREGION;
  return shape->ellipse_width > 0 && shape->ellipse_height > 0 ? COMPLEXREGION : SIMPLEREGION;
}
