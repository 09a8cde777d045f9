/*
 * Talks to the X server over a connection of its own, finding windows by title and asking them to
 * close. The ids WindowsTitled returns are what AskToClose takes. Both use the connection
 * unchecked, so a caller must have seen ok() return true first.
 */
#include "tests/app/x_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace kelvo::app_test {
namespace {

::Display* AsDisplay(void* display) {
  return static_cast<::Display*>(display);
}

}  // namespace

XWindows::XWindows() : display_(XOpenDisplay(nullptr)) {}

XWindows::~XWindows() {
  if (display_ != nullptr)
    XCloseDisplay(AsDisplay(display_));
}

std::vector<unsigned long> XWindows::WindowsTitled(const std::string& title) {
  std::vector<unsigned long> found;
  ::Display* display = AsDisplay(display_);
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, root, &root, &parent, &children, &count) == 0)
    return found;
  const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, children[i], &attributes) == 0 ||
        attributes.map_state != IsViewable) {
      continue;
    }
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // The length 1024 counts 32-bit units, so up to 4096 bytes of title are read. A window without
    // the property leaves data null.
    if (XGetWindowProperty(display, children[i], name, 0, 1024, False, utf8, &type, &format, &items,
                           &after, &data) == Success &&
        data != nullptr) {
      if (std::string(reinterpret_cast<char*>(data), items) == title)
        found.push_back(children[i]);
      XFree(data);
    }
  }
  if (children != nullptr)
    XFree(children);
  return found;
}

void XWindows::AskToClose(unsigned long window) {
  ::Display* display = AsDisplay(display_);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With no event mask the server hands the event to the client that created the window. Without
  // the flush after it, the request could wait in Xlib's buffer.
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

}  // namespace kelvo::app_test
