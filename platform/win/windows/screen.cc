// Metrics, monitors and DPI.

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

#include "platform/win/windows/internal/screen_info.h"
#include "platform/win/windows/internal/window_model.h"

using kelvo::win::MonitorData;

namespace {

// Reported as the caption metric and also taken off the work area for SM_CYFULLSCREEN.
constexpr int kCaptionHeight = 23;
constexpr int kDialogFrame = 3;
constexpr int kSizingFrame = 4;

// Handles are the list position plus one, so that the first monitor does not get a null handle.
// They carry nothing else, and name the same monitor only while Monitors() keeps its order.
HMONITOR ToHandle(std::size_t index) {
  return reinterpret_cast<HMONITOR>(index + 1);
}

// Needs at least one monitor, because it starts from the first. {0, 0, 1920, 1080} and {1920, 0,
// 3200, 1024} give {0, 0, 3200, 1080}.
RECT VirtualScreen(const std::vector<MonitorData>& monitors) {
  RECT all = monitors.front().monitor;
  for (const auto& m : monitors)
    UnionRect(&all, &all, &m.monitor);
  return all;
}

// Falls back to the first monitor when none is marked primary. The result points into the caller's
// vector, which must outlive it.
const MonitorData& Primary(const std::vector<MonitorData>& monitors) {
  for (const auto& m : monitors) {
    if (m.primary)
      return m;
  }
  return monitors.front();
}

std::size_t PrimaryIndex(const std::vector<MonitorData>& monitors) {
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    if (monitors[i].primary)
      return i;
  }
  return 0;
}

// The largest overlap wins whatever the flags say; they only decide what happens when the
// rectangle touches no monitor.
HMONITOR FromRect(const RECT& rect, DWORD flags) {
  const auto monitors = kelvo::win::Monitors();
  long best_area = 0;
  // One past the last index stands for "no overlap found".
  std::size_t best = monitors.size();
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    RECT overlap;
    if (IntersectRect(&overlap, &rect, &monitors[i].monitor)) {
      const long area = static_cast<long>(overlap.right - overlap.left) *
                        static_cast<long>(overlap.bottom - overlap.top);
      // The strict comparison keeps the earlier monitor when two overlaps are equal.
      if (area > best_area) {
        best_area = area;
        best = i;
      }
    }
  }
  if (best < monitors.size())
    return ToHandle(best);
  if (flags == MONITOR_DEFAULTTONULL)
    return nullptr;
  if (flags == MONITOR_DEFAULTTOPRIMARY)
    return ToHandle(PrimaryIndex(monitors));
  // Nearest: the monitor whose rectangle is closest to the rectangle's centre.
  const long cx = (rect.left + rect.right) / 2;
  const long cy = (rect.top + rect.bottom) / 2;
  long best_distance = -1;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const RECT& m = monitors[i].monitor;
    // The right edge is outside the monitor, hence the extra 1: with m.right at 1920, cx = 1919
    // gives 0 and cx = 1920 gives 1. The vertical distance works the same way.
    const long dx = cx < m.left ? m.left - cx : cx >= m.right ? cx - m.right + 1 : 0;
    const long dy = cy < m.top ? m.top - cy : cy >= m.bottom ? cy - m.bottom + 1 : 0;
    // The squared distance is enough for comparing, so no root is taken.
    const long distance = dx * dx + dy * dy;
    if (best_distance < 0 || distance < best_distance) {
      best_distance = distance;
      best = i;
    }
  }
  return ToHandle(best);
}

}  // namespace

int GetSystemMetrics(int index) {
  const auto monitors = kelvo::win::Monitors();
  const MonitorData& primary = Primary(monitors);
  const RECT all = VirtualScreen(monitors);
  switch (index) {
    case SM_CXSCREEN:
      return primary.monitor.right - primary.monitor.left;
    case SM_CYSCREEN:
      return primary.monitor.bottom - primary.monitor.top;
    case SM_CXFULLSCREEN:
      return primary.work.right - primary.work.left;
    case SM_CYFULLSCREEN:
      return primary.work.bottom - primary.work.top - kCaptionHeight;
    case SM_CXMAXIMIZED:
      // The frame is added on both sides: a work area 1920 wide gives 1928.
      return primary.work.right - primary.work.left + 2 * kSizingFrame;
    case SM_CYMAXIMIZED:
      return primary.work.bottom - primary.work.top + 2 * kSizingFrame;
    case SM_CYCAPTION:
      return kCaptionHeight;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return kDialogFrame;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return kSizingFrame;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
      return 17;
    case SM_CXICON:
    case SM_CYICON:
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_CXMIN:
      return 112;
    case SM_CYMIN:
      return 27;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
      return 4;
    case SM_XVIRTUALSCREEN:
      return all.left;
    case SM_YVIRTUALSCREEN:
      return all.top;
    case SM_CXVIRTUALSCREEN:
      return all.right - all.left;
    case SM_CYVIRTUALSCREEN:
      return all.bottom - all.top;
    case SM_CMONITORS:
      return static_cast<int>(monitors.size());
    // A metric that is not listed reads as 0, the same as a real value of 0.
    default:
      return 0;
  }
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
  RECT rect;
  if (!GetWindowRect(hwnd, &rect)) {
    // An empty rectangle overlaps nothing, so this call ends at the primary monitor. An unknown
    // window gets that one even when the caller asked for the nearest.
    return flags == MONITOR_DEFAULTTONULL ? nullptr : FromRect(RECT{}, MONITOR_DEFAULTTOPRIMARY);
  }
  return FromRect(rect, flags);
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
  // The point becomes a 1 by 1 rectangle, since an empty one would never intersect a monitor.
  return FromRect(RECT{point.x, point.y, point.x + 1, point.y + 1}, flags);
}

HMONITOR MonitorFromRect(const RECT* rect, DWORD flags) {
  return rect != nullptr ? FromRect(*rect, flags) : nullptr;
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info) {
  if (info == nullptr)
    return FALSE;
  const auto monitors = kelvo::win::Monitors();
  const auto index = reinterpret_cast<std::uintptr_t>(monitor);
  // Reverses ToHandle: valid handles run from 1 to the number of monitors. The list is read
  // afresh, so a handle kept from a longer list can fail here.
  if (index == 0 || index > monitors.size())
    return FALSE;
  const MonitorData& m = monitors[index - 1];
  info->rcMonitor = m.monitor;
  info->rcWork = m.work;
  info->dwFlags = m.primary ? MONITORINFOF_PRIMARY : 0;
  return TRUE;
}

UINT GetDpiForWindow(HWND hwnd) {
  return IsWindow(hwnd) ? kelvo::win::LogicalDpi() : 0;
}

UINT GetDpiForSystem() {
  return kelvo::win::LogicalDpi();
}

int GetDeviceCaps(HDC, int index) {
  // Both axes share one DPI value, and the device context is ignored.
  if (index == LOGPIXELSX || index == LOGPIXELSY)
    return static_cast<int>(kelvo::win::LogicalDpi());
  return 0;
}
