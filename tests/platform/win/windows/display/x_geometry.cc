/*
 * Reads and changes windows straight through Xlib, so that the server's state can be compared with
 * the model's and a window manager's actions can be imitated. The path runs from the HWND to its
 * GdkWindow and on to the X display and window id; without a GdkWindow the readers return an empty
 * value and the writers do nothing. The writers flush their request and return before its effect
 * reaches GTK, so callers must pump events afterwards.
 */
#include "tests/platform/win/windows/display/x_geometry.h"

#include <X11/Xatom.h>
#include <gdk/gdkx.h>

#include "platform/win/windows/display/widget_host_gtk.h"

namespace kelvo::win::testing {

RECT XGeometry(HWND hwnd) {
  GdkWindow* window = GetWindowGdkWindow(hwnd);
  if (window == nullptr)
    return RECT{};
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(window));
  XWindowAttributes attributes;
  XGetWindowAttributes(display, GDK_WINDOW_XID(window), &attributes);
  int x = 0;
  int y = 0;
  ::Window child = 0;
  // The x and y in the attributes are relative to the parent window, so the window's own origin is
  // translated to the root instead.
  XTranslateCoordinates(display, GDK_WINDOW_XID(window), DefaultRootWindow(display), 0, 0, &x, &y,
                        &child);
  return RECT{x, y, x + attributes.width, y + attributes.height};
}

bool HasXFocus(HWND hwnd) {
  GdkWindow* window = GetWindowGdkWindow(hwnd);
  if (window == nullptr)
    return false;
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(window));
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  // Only an exact match counts: focus on a child X window gives false.
  return focus == GDK_WINDOW_XID(window);
}

std::vector<SIZE> XWindowIconSizes(HWND hwnd) {
  std::vector<SIZE> sizes;
  GdkWindow* window = GetWindowGdkWindow(hwnd);
  if (window == nullptr)
    return sizes;
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(window));
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const Atom icon = XInternAtom(display, "_NET_WM_ICON", False);
  // A missing property also returns Success, with format 0 and no items, so the loop below is
  // skipped and the list stays empty.
  if (XGetWindowProperty(display, GDK_WINDOW_XID(window), icon, 0, 1L << 24, False, XA_CARDINAL,
                         &type, &format, &count, &after, &data) != Success) {
    return sizes;
  }
  // 32-bit items come as longs: width, height, then width * height pixels, per image.
  const auto* items = reinterpret_cast<const unsigned long*>(data);
  // A 16 by 16 image takes 2 + 256 items, so the next header is at 258.
  for (unsigned long at = 0; format == 32 && at + 2 <= count;) {
    const unsigned long width = items[at];
    const unsigned long height = items[at + 1];
    sizes.push_back(SIZE{static_cast<LONG>(width), static_cast<LONG>(height)});
    at += 2 + width * height;
  }
  if (data != nullptr)
    XFree(data);
  return sizes;
}

namespace {

// The X connection and window of a realised top-level; a null display before it is realised.
struct XTarget {
  Display* display;
  ::Window window;
};

XTarget Target(HWND hwnd) {
  GdkWindow* window = GetWindowGdkWindow(hwnd);
  if (window == nullptr)
    return XTarget{nullptr, 0};
  return XTarget{GDK_DISPLAY_XDISPLAY(gdk_window_get_display(window)), GDK_WINDOW_XID(window)};
}

}  // namespace

void XIconifyAsWindowManager(HWND hwnd) {
  if (const XTarget t = Target(hwnd); t.display != nullptr) {
    // The unmap is the whole signal; no state property is written.
    XUnmapWindow(t.display, t.window);
    XFlush(t.display);
  }
}

void XRestoreAsWindowManager(HWND hwnd) {
  if (const XTarget t = Target(hwnd); t.display != nullptr) {
    XMapWindow(t.display, t.window);
    XFlush(t.display);
  }
}

void XSetMaximizedAsWindowManager(HWND hwnd, bool maximized) {
  const XTarget t = Target(hwnd);
  if (t.display == nullptr)
    return;
  Atom states[] = {XInternAtom(t.display, "_NET_WM_STATE_MAXIMIZED_VERT", False),
                   XInternAtom(t.display, "_NET_WM_STATE_MAXIMIZED_HORZ", False)};
  // Replaces the whole state list, so other states are dropped too; a count of 0 leaves it empty.
  // The geometry is untouched.
  XChangeProperty(t.display, t.window, XInternAtom(t.display, "_NET_WM_STATE", False), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(states), maximized ? 2 : 0);
  XFlush(t.display);
}

void XPlaceAsWindowManager(HWND hwnd, const RECT& rect) {
  if (const XTarget t = Target(hwnd); t.display != nullptr) {
    // The size must be positive, as X rejects a zero width or height; 300,200 to 900,600 asks for
    // 600 by 400.
    XMoveResizeWindow(t.display, t.window, rect.left, rect.top,
                      static_cast<unsigned>(rect.right - rect.left),
                      static_cast<unsigned>(rect.bottom - rect.top));
    XFlush(t.display);
  }
}

}  // namespace kelvo::win::testing
