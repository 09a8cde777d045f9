/*
 * Queries the X server about a window's place, its states and the window manager, and saves
 * screenshots. The queries open a short-lived display connection for each call and take the X id
 * from the GDK top-level behind the HWND. SaveScreenshot goes through GDK's root window instead.
 */
#include "tests/support/display/x_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include "platform/win/windows/display/widget_host_gtk.h"

namespace kelvo::test {

std::optional<RECT> XServerRect(HWND hwnd) {
  GdkWindow* gdk = GetWindowGdkWindow(hwnd);
  if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk))
    return std::nullopt;
  const Window xid = gdk_x11_window_get_xid(gdk_window_get_toplevel(gdk));
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr)
    return std::nullopt;
  std::optional<RECT> rect;
  XWindowAttributes attributes{};
  int x = 0, y = 0;
  Window child = 0;
  // The attributes give a position relative to the parent, which may be a window manager's frame,
  // so the window's own origin is translated to the root. An origin at 100,50 with size 800x600
  // gives the rectangle 100,50,900,650.
  if (XGetWindowAttributes(display, xid, &attributes) != 0 &&
      XTranslateCoordinates(display, xid, DefaultRootWindow(display), 0, 0, &x, &y, &child) != 0) {
    rect = RECT{x, y, x + attributes.width, y + attributes.height};
  }
  XCloseDisplay(display);
  return rect;
}

bool XServerHasWindowManager() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr)
    return false;
  // With True the atom is looked up but not created; 0 means that no client has ever named it, so
  // the property cannot be set.
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  bool found = false;
  if (check != 0) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                           &type, &format, &count, &after, &data) == Success) {
      found = type == XA_WINDOW && count == 1;
    }
    if (data != nullptr)
      XFree(data);
  }
  XCloseDisplay(display);
  return found;
}

std::vector<std::string> XServerWindowStates(HWND hwnd) {
  GdkWindow* gdk = GetWindowGdkWindow(hwnd);
  if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk))
    return {};
  const Window xid = gdk_x11_window_get_xid(gdk_window_get_toplevel(gdk));
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr)
    return {};
  std::vector<std::string> states;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length counts 32-bit units, so up to 64 atoms are read. A missing property also returns
  // Success, which is why the type and format are checked.
  if (XGetWindowProperty(display, xid, XInternAtom(display, "_NET_WM_STATE", False), 0, 64, False,
                         XA_ATOM, &type, &format, &count, &after, &data) == Success &&
      type == XA_ATOM && format == 32) {
    // Xlib hands out format 32 data as an array of longs, even where a long has 64 bits, so it is
    // read as Atom and not as a 32-bit type.
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      if (char* name = XGetAtomName(display, atoms[i])) {
        states.emplace_back(name);
        XFree(name);
      }
    }
  }
  if (data != nullptr)
    XFree(data);
  XCloseDisplay(display);
  return states;
}

bool SaveScreenshot(HWND hwnd, const std::string& path) {
  RECT rc{};
  GetClientRect(hwnd, &rc);
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  // The client rectangle starts at 0,0, so its right and bottom are the width and height.
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), origin.x, origin.y,
                                               rc.right, rc.bottom);
  if (shot == nullptr)
    return false;
  const bool saved = gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(shot);
  return saved;
}

}  // namespace kelvo::test
