/*
 * Brings up a panel, a window manager and an optional compositor on the current X display, and
 * offers probes and requests against them. The constructor writes the panel's settings, starts the
 * processes in order of dependence and waits for visible signs that they work; ok_ turns true only
 * at its very end. The probes open their own X connection per call, so they share no connection
 * with each other. FindTrayIcon builds on TopPanel, and the constructor's wait builds on WorkArea
 * and the tray host query. Settings travel through a private config folder that the settings
 * service, the panel and later xfconf-query calls are all given.
 */
#include "tests/support/real_client/panel_desktop.h"

#include <gio/gio.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

// After our headers: Xlib's macros (True, False, Status, ...) must not reach them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kelvo::test {
namespace {

namespace fs = std::filesystem;

// xfce4-panel's settings: panel 1 on the top edge (snap position 6) with the tray at its right
// end (an expanding blank separator before it), panel 2 on the left edge (snap position 8,
// vertical) with a separator. Both reserve their edge.
std::string PanelSettings(const PanelDesktop::Options& options) {
  std::ostringstream xml;
  xml << R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
)";
  // A size of 0 leaves the panel's id out of this list; its own block below is written either way.
  if (options.top_panel > 0)
    xml << "    <value type=\"int\" value=\"1\"/>\n";
  if (options.left_panel > 0)
    xml << "    <value type=\"int\" value=\"2\"/>\n";
  // The raw strings break off right after an opening quote so that the number lands inside the
  // attribute: a top_panel of 28 gives value="28".
  xml << R"(    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value=")"
      << options.top_panel << R"("/>
      <property name="plugin-ids" type="array">
        <value type="int" value="3"/><value type="int" value="1"/>
      </property>
    </property>
    <property name="panel-2" type="empty">
      <property name="position" type="string" value="p=8;x=0;y=0"/>
      <property name="mode" type="uint" value="1"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value=")"
      << options.left_panel << R"("/>
      <property name="plugin-ids" type="array"><value type="int" value="2"/></property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
    <property name="plugin-2" type="string" value="separator"/>
    <property name="plugin-3" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    </property>
  </property>
</channel>
)";
  return xml.str();
}

std::vector<std::string> WithConfigHome(const std::string& config) {
  std::vector<std::string> env;
  for (const std::string& line : CurrentEnvironment()) {
    // An inherited entry is dropped first, so the result holds exactly one XDG_CONFIG_HOME and the
    // programs cannot pick up the user's own. rfind with position 0 tests the prefix only.
    if (line.rfind("XDG_CONFIG_HOME=", 0) != 0)
      env.push_back(line);
  }
  env.push_back("XDG_CONFIG_HOME=" + config);
  return env;
}

// Reads a property of the tray watcher over the session bus. No bus, no watcher, an error or a
// reply later than 2000 ms all count as not registered, so the constructor can simply ask again.
bool TrayHostRegistered() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr)
    return false;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
      "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered"),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  g_object_unref(bus);
  if (reply == nullptr)
    return false;
  // Unpacking the variant yields a reference of its own, so value and reply are released
  // separately.
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  // The type is tested first because g_variant_get_boolean may only be called on a boolean.
  const bool registered =
      g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
  g_variant_unref(value);
  g_variant_unref(reply);
  return registered;
}

// Every window below `window` whose class is `wanted`, with its place on the screen.
void FindByClass(Display* display,
                 Window window,
                 const char* wanted,
                 std::vector<std::pair<Window, XRect>>* found) {
  XClassHint hint{};
  if (XGetClassHint(display, window, &hint) != 0) {
    // The comparison uses res_name, the instance half of WM_CLASS; res_class is only freed. Xlib
    // allocates both strings, and either may be null.
    const bool match = hint.res_name != nullptr && std::string(hint.res_name) == wanted;
    if (hint.res_name != nullptr)
      XFree(hint.res_name);
    if (hint.res_class != nullptr)
      XFree(hint.res_class);
    XWindowAttributes attributes;
    // Viewable means the window and all its ancestors are mapped, so hidden windows of the same
    // name are left out.
    if (match && XGetWindowAttributes(display, window, &attributes) != 0 &&
        attributes.map_state == IsViewable) {
      int x = 0;
      int y = 0;
      Window child = 0;
      // The attributes give a position relative to the parent window. Translating the window's own
      // corner (0, 0) to the root gives the place on the screen.
      XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
      found->push_back({window, XRect{x, y, attributes.width, attributes.height}});
    }
  }
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  // The walk goes on below matching and hidden windows too, since a window manager may put client
  // windows inside frames of its own.
  if (XQueryTree(display, window, &root, &parent, &children, &count) == 0)
    return;
  for (unsigned int i = 0; i < count; ++i)
    FindByClass(display, children[i], wanted, found);
  if (children != nullptr)
    XFree(children);
}

// xfconfd lives in the architecture's library folder.
std::string SettingsService() {
  std::error_code error;
  // With an error code, a folder that cannot be opened yields an empty iteration instead of an
  // exception. A typical hit is /usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd.
  for (const auto& entry : fs::directory_iterator("/usr/lib", error)) {
    const fs::path candidate = entry.path() / "xfce4/xfconf/xfconfd";
    if (fs::exists(candidate, error))
      return candidate.string();
  }
  return {};
}

// Xlib hands an error handler no user data, so the result has to travel through a global.
bool g_grab_refused = false;

// Stands in for Xlib's default handler, which would end the process on a refused grab. Errors
// other than BadAccess are dropped without setting the flag.
int NoteRefusal(Display*, XErrorEvent* event) {
  if (event->error_code == BadAccess)
    g_grab_refused = true;
  return 0;
}

}  // namespace

// Each early return leaves ok_ false and error_ set. The object still counts as constructed, so
// the destructor runs and ends whatever was started up to then.
PanelDesktop::PanelDesktop(const std::string& folder,
                           const Options& options,
                           std::chrono::milliseconds limit)
    : folder_(folder), options_(options) {
  // The settings file must be on disk before xfconfd starts, and xfconfd must be started before
  // the panel asks for its settings.
  fs::create_directories(folder + "/config/xfce4/xfconf/xfce-perchannel-xml");
  std::ofstream(folder + "/config/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml")
      << PanelSettings(options);
  const std::vector<std::string> env = WithConfigHome(folder + "/config");
  int n = 0;
  for (const auto& service : options.session_services) {
    std::vector<std::string> service_env = env;
    service_env.insert(service_env.end(), service.extra_env.begin(), service.extra_env.end());
    // The logs are numbered in the order of the options: service-0.log, service-1.log and so on.
    services_.push_back(ChildProcess::Spawn(service.argv, service_env,
                                            folder + "/service-" + std::to_string(n++) + ".log"));
  }
  // The settings service is started here rather than by the bus, so that it reads the settings
  // written above (the bus starts services with its own environment).
  const std::string settings_service = SettingsService();
  if (settings_service.empty()) {
    error_ = "xfconfd is not installed (scripts/setup installs xfce4-panel)";
    return;
  }
  settings_ = ChildProcess::Spawn({settings_service}, env, folder + "/xfconfd.log");
  // The same limit is passed here and to the wait for the panel below, so the two waits together
  // can take longer than one limit.
  openbox_ = std::make_unique<WindowManager>(folder + "/openbox", limit);
  if (!openbox_->ok()) {
    error_ = "openbox did not start: see " + openbox_->log_file();
    return;
  }
  if (options.compositor) {
    compositor_ = ChildProcess::Spawn({"picom", "--backend", "xrender", "--no-fading-openclose"},
                                      env, folder + "/picom.log");
  }
  panel_ = ChildProcess::Spawn({"xfce4-panel", "--disable-wm-check"}, env, folder + "/panel.log");
  // A panel of size 0 is not waited for. With top_panel 28, the work area must start at y 28 or
  // lower down the screen, and a tray host must be registered, because the tray sits in the top
  // panel.
  const bool ready = WaitUntil(
      [&] {
        const XRect work = WorkArea();
        return (options.top_panel == 0 || work.y >= options.top_panel) &&
               (options.left_panel == 0 || work.x >= options.left_panel) &&
               (options.top_panel == 0 || TrayHostRegistered());
      },
      limit);
  if (!ready) {
    error_ =
        "the panel did not come up: see " + folder + "/panel.log and " + folder + "/xfconfd.log";
    return;
  }
  if (options.compositor) {
    // running() only knows what an earlier wait saw, so this zero-length wait polls once and reaps
    // a compositor that has ended. If picom is missing, for example, the child has exited with 127
    // and running() turns false. Checking after the panel's wait gives a failing start time to
    // show.
    compositor_.WaitForExit(std::chrono::milliseconds(0));
    if (!compositor_.running()) {
      error_ = "picom did not start: see " + folder + "/picom.log";
      return;
    }
  }
  ok_ = true;
}

PanelDesktop::~PanelDesktop() {
  // Programs end before the ones they lean on: the panel goes ahead of the window manager and the
  // settings service, and the session services go last. Clearing the vector kills each one through
  // its destructor.
  panel_.Kill();
  compositor_.Kill();
  openbox_.reset();
  settings_.Kill();
  services_.clear();
}

XRect PanelDesktop::WorkArea() {
  XRect area;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr)
    return area;
  Atom type = 0;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // Asks for four 32-bit items from offset 0, which is the first desktop's x, y, width and height.
  // On a 1920x1080 screen with a 28 pixel top panel they would be 0, 28, 1920, 1052.
  if (XGetWindowProperty(display, DefaultRootWindow(display),
                         XInternAtom(display, "_NET_WORKAREA", False), 0, 4, False, XA_CARDINAL,
                         &type, &format, &items, &after, &data) == Success &&
      data != nullptr && format == 32 && items >= 4) {
    // Xlib delivers format 32 data as an array of long, which is 8 bytes per item on 64-bit Linux,
    // so reading it as int would give wrong values there.
    const auto* values = reinterpret_cast<const long*>(data);
    area = XRect{static_cast<int>(values[0]), static_cast<int>(values[1]),
                 static_cast<int>(values[2]), static_cast<int>(values[3])};
  }
  // Xlib may have allocated data even when the checks above reject it, so it is freed on both
  // paths.
  if (data != nullptr)
    XFree(data);
  XCloseDisplay(display);
  return area;
}

unsigned long PanelDesktop::TopPanel() const {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr)
    return 0;
  std::vector<std::pair<Window, XRect>> panels;
  FindByClass(display, DefaultRootWindow(display), "xfce4-panel", &panels);
  const int screen_width = DisplayWidth(display, DefaultScreen(display));
  // The window ids and rectangles are plain copies, so the connection can go before they are
  // examined.
  XCloseDisplay(display);
  for (const auto& [window, rect] : panels) {
    // Full width tells the top panel from the left one, which is narrow and tall. A panel 100
    // pixels high or more is not recognised.
    if (rect.y == 0 && rect.width == screen_width && rect.height < 100)
      return window;
  }
  return 0;
}

// Takes a picture of the panel and scans its columns from the right for the first run wide enough
// to be an icon. x and y are written only on success.
bool PanelDesktop::FindTrayIcon(int* x, int* y) const {
  const unsigned long panel = TopPanel();
  if (panel == 0)
    return false;
  XWindows windows;
  const XRect rect = windows.Geometry(panel);
  const std::string path = folder_ + "/panel.rgb";
  std::error_code ignored;
  // Removing the old picture keeps a failed capture from being judged by the pixels of an earlier
  // one.
  fs::remove(path, ignored);
  const std::string command = "import -window " + std::to_string(panel) + " -depth 8 rgb:" + path;
  if (std::system(command.c_str()) != 0)
    return false;
  std::ifstream in(path, std::ios::binary);
  const std::string pixels((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The raw picture has no header, just 3 bytes per pixel row by row, so 1920x28 needs 161280
  // bytes. Anything shorter would put the lookups below out of range.
  if (pixels.size() < static_cast<std::size_t>(rect.width) * rect.height * 3)
    return false;
  auto at = [&](int px, int py) {
    // In a 1920 wide panel, pixel (2, 1) starts at byte (1 * 1920 + 2) * 3 = 5766.
    return pixels.substr((static_cast<std::size_t>(py) * rect.width + px) * 3, 3);
  };
  // The panel's background is what each row shows in the middle, where the blank separator is;
  // the icon is the first run of columns from the right end that differ from it.
  auto column_differs = [&](int px) {
    // The two outermost rows at the top and bottom are left out of the comparison.
    for (int py = 2; py < rect.height - 2; ++py) {
      if (at(px, py) != at(rect.width / 2, py))
        return true;
    }
    return false;
  };
  // Narrow runs are the panel's border and the tray's frame.
  constexpr int kMinIconWidth = 8;
  int left = -1;
  int right = -1;
  // right stays at the first differing column while left follows the scan. If only column 1919
  // differs, that run is 1 wide and is dropped; a run from 1911 down to 1890 is 22 wide and is
  // kept, giving a centre of 1900. Icons with no plain column between them count as one run.
  for (int px = rect.width - 1; px > rect.width / 2; --px) {
    if (column_differs(px)) {
      if (right < 0)
        right = px;
      left = px;
    } else if (right >= 0) {
      if (right - left + 1 >= kMinIconWidth)
        break;
      left = right = -1;
    }
  }
  // Covers a scan that reached the middle without a break: a run still open is kept if it is wide
  // enough, while -1 and -1 give a width of 1 and fail.
  if (right - left + 1 < kMinIconWidth)
    left = -1;
  if (left < 0)
    return false;
  *x = rect.x + (left + right) / 2;
  *y = rect.y + rect.height / 2;
  return true;
}

void PanelDesktop::AskToMaximise(unsigned long window) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr)
    return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
  event.xclient.format = 32;
  // Adding, unlike toggling, leaves an already maximised window as it is.
  event.xclient.data.l[0] = 1;  // add
  event.xclient.data.l[1] =
      static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
  event.xclient.data.l[2] =
      static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
  event.xclient.data.l[3] = 2;  // from a pager or task bar: the user
  // The message names the window but is sent to the root with the substructure masks, which is how
  // a window manager gets to see it. Closing the display afterwards flushes the request out.
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XCloseDisplay(display);
}

bool PanelDesktop::ResizeTopPanel(int height) const {
  ChildProcess query =
      ChildProcess::Spawn({"xfconf-query", "-c", "xfce4-panel", "-p", "/panels/panel-1/size", "-s",
                           std::to_string(height)},
                          WithConfigHome(folder_ + "/config"), folder_ + "/xfconf-query.log");
  // A timeout or a death by signal gives nullopt, which does not equal 0, so both report false; a
  // query still running is then killed by its destructor. Nothing here waits for the panel to show
  // its new height.
  return query.WaitForExit(std::chrono::seconds(30)) == std::optional<int>(0);
}

// Tries to take the grab itself and reads the server's refusal as proof that another client holds
// it. The error handler and the flag are shared by the whole process, so two calls must not
// overlap.
bool PanelDesktop::KeyIsGrabbed(const std::string& keysym, bool ctrl, bool alt, bool shift) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr)
    return false;
  const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(keysym.c_str()));
  const unsigned int mask =
      (ctrl ? ControlMask : 0U) | (alt ? Mod1Mask : 0U) | (shift ? ShiftMask : 0U);
  g_grab_refused = false;
  XErrorHandler previous = XSetErrorHandler(&NoteRefusal);
  const Window root = DefaultRootWindow(display);
  XGrabKey(display, code, mask, root, False, GrabModeAsync, GrabModeAsync);
  // XGrabKey only queues a request; the sync waits until the server has handled it, so the flag is
  // not read before an error could arrive.
  XSync(display, False);
  const bool refused = g_grab_refused;
  // A grab that succeeded is our own and is given back.
  if (!refused)
    XUngrabKey(display, code, mask, root);
  // Errors from the ungrab must arrive while NoteRefusal is still installed, so this sync comes
  // before the old handler returns.
  XSync(display, False);
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  return refused;
}

void PanelDesktop::AskToMinimise(unsigned long window) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr)
    return;
  // XIconifyWindow builds and sends the root message itself, so no event is filled in by hand as
  // in AskToMaximise.
  XIconifyWindow(display, window, DefaultScreen(display));
  XCloseDisplay(display);
}

}  // namespace kelvo::test
