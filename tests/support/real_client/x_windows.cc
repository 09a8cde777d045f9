/*
 * Answers questions about the X display over one Xlib connection per object. Titles, states and
 * the window manager are read from window properties with Read(), while searches go through the
 * tree below the root with Walk(). Other programs may destroy a window between two requests, so X
 * errors are swallowed and a lost window shows up as an empty or false answer. Callers have to
 * check ok() before the other methods, which use the connection without testing it.
 */
#include "tests/support/real_client/x_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <thread>

namespace kelvo::test {
namespace {

::Display* AsDisplay(void* display) {
  // The member is a void pointer so that the header needs no Xlib include.
  return static_cast<::Display*>(display);
}

// A property's items as bytes (format 8) or longs (format 32); empty when it is missing.
struct Property {
  std::string text;
  std::vector<unsigned long> items;
};

// Reads at most 4096 units of 32 bits, that is 16384 bytes, and drops what lies beyond. A property
// of another type than the one asked for comes back without items, so it looks the same as a
// missing one.
Property Read(::Display* display, Window window, const char* name, Atom type) {
  Property property;
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False, type,
                         &actual, &format, &count, &after, &data) != Success ||
      data == nullptr) {
    return property;
  }
  if (format == 8) {
    property.text.assign(reinterpret_cast<char*>(data), count);
  } else if (format == 32) {
    // Xlib hands out format 32 items as longs even where a long has 64 bits, so two atoms take 16
    // bytes there; reading them as 32-bit integers would give wrong values.
    const auto* longs = reinterpret_cast<unsigned long*>(data);
    property.items.assign(longs, longs + count);
  }
  XFree(data);
  return property;
}

// Every window below `window`, depth first.
void Walk(::Display* display, Window window, const std::function<void(Window)>& visit) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  // A window that is already gone only costs its own subtree; the walk goes on with its siblings.
  if (XQueryTree(display, window, &root, &parent, &children, &count) == 0)
    return;
  for (unsigned i = 0; i < count; ++i) {
    visit(children[i]);
    Walk(display, children[i], visit);
  }
  if (children != nullptr)
    XFree(children);
}

// A window can go between finding it and asking about it; the default handler would end the test.
int IgnoreErrors(::Display*, XErrorEvent*) {
  // Xlib ignores the value. Returning at all is what lets the failed call report its failure to
  // the code that made it.
  return 0;
}

}  // namespace

XWindows::XWindows() : display_(nullptr) {
  // Xvfb resets when its last client leaves, and refuses connections meanwhile.
  for (int attempt = 0; attempt < 50 && display_ == nullptr; ++attempt) {
    // With 50 tries 100 ms apart, it takes about 5 seconds until display_ is left null and ok()
    // says false.
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The handler holds for the whole process, not just this connection, and stays in place after
  // the object is gone.
  XSetErrorHandler(&IgnoreErrors);
}

XWindows::~XWindows() {
  if (display_ != nullptr)
    XCloseDisplay(AsDisplay(display_));
}

std::string XWindows::Title(unsigned long window) {
  ::Display* display = AsDisplay(display_);
  return Read(display, window, "_NET_WM_NAME", XInternAtom(display, "UTF8_STRING", False)).text;
}

bool XWindows::IsShown(unsigned long window) {
  XWindowAttributes attributes;
  // Viewable means that the window and all its ancestors are mapped, so a mapped client inside an
  // unmapped frame counts as hidden.
  return XGetWindowAttributes(AsDisplay(display_), window, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

std::vector<unsigned long> XWindows::WindowsTitled(const std::string& title, bool shown_only) {
  std::vector<unsigned long> found;
  ::Display* display = AsDisplay(display_);
  // Waits until the server has handled the earlier requests of this connection, so the search sees
  // their effect.
  XSync(display, False);
  Walk(display, DefaultRootWindow(display), [&](Window window) {
    if (Title(window) == title && (!shown_only || IsShown(window)))
      found.push_back(window);
  });
  return found;
}

std::string XWindows::Describe() {
  std::ostringstream out;
  ::Display* display = AsDisplay(display_);
  Walk(display, DefaultRootWindow(display), [&](Window window) {
    const std::string title = Title(window);
    if (title.empty())
      return;
    const XRect r = Geometry(window);
    // The hex setting sticks to the stream, so it is undone after the id; otherwise an x of 255
    // would print as ff.
    out << "0x" << std::hex << window << std::dec << " \"" << title << "\" " << r.x << ',' << r.y
        << ' ' << r.width << 'x' << r.height << (IsShown(window) ? " shown" : " hidden") << '\n';
  });
  return out.str();
}

XRect XWindows::Geometry(unsigned long window) {
  ::Display* display = AsDisplay(display_);
  XRect rect;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0)
    return rect;
  Window child = 0;
  // The position in the attributes is relative to the parent, which may be a window manager's
  // frame. Translating the window's own 0, 0 to the root gives the place on the screen: a
  // borderless client at 1, 20 in a borderless frame at 100, 50 gives 101, 70.
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &rect.x, &rect.y,
                        &child);
  rect.width = attributes.width;
  rect.height = attributes.height;
  return rect;
}

bool XWindows::HasState(unsigned long window, const std::string& state) {
  ::Display* display = AsDisplay(display_);
  // States are compared as atoms; a name new to the server gets a fresh atom, which simply matches
  // nothing.
  const Atom wanted = XInternAtom(display, state.c_str(), False);
  for (unsigned long atom : Read(display, window, "_NET_WM_STATE", XA_ATOM).items) {
    if (atom == wanted)
      return true;
  }
  return false;
}

unsigned long XWindows::ActiveWindow() {
  ::Display* display = AsDisplay(display_);
  const auto active = Read(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  if (!active.items.empty() && active.items[0] != 0)
    return active.items[0];
  // Without a usable property X itself is asked, and its answer may be None (0) or PointerRoot (1)
  // instead of a real window.
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  return focus;
}

std::string XWindows::WindowManagerName() {
  ::Display* display = AsDisplay(display_);
  // The root's property points to a helper window of the window manager, and the name is that
  // window's title.
  const auto check =
      Read(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  if (check.items.empty() || check.items[0] == 0)
    return {};
  const std::string name = Title(check.items[0]);
  return name.empty() ? "unnamed" : name;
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
  // With no event mask the event goes to the client that created the window. This is only a
  // request, so the window may still be there when the method returns.
  XSendEvent(display, window, False, NoEventMask, &event);
  // No reply is awaited, so without the flush the event could stay in Xlib's buffer.
  XFlush(display);
}

}  // namespace kelvo::test
