/*
 * Finds the GdkWindow behind an HWND and queries the X server through Xlib, waiting for each
 * reply; without a GdkWindow the answers are an empty rectangle and false.
 */
#include "tests/platform/win/x_geometry.h"

#include <gdk/gdkx.h>

#include "platform/win/widget_host_gtk.h"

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
  // The attributes place a window relative to its parent, so its corner (0, 0) is translated to
  // root coordinates; only the size comes from them.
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
  return focus == GDK_WINDOW_XID(window);
}

}  // namespace kelvo::win::testing
