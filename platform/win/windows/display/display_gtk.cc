// The display mirror: every window of the main thread as a GTK widget tree, kept in step with
// the model, and GTK input turned into window messages.
//
// A top-level window is a GtkWindow holding a GtkLayout (the window's surface); a child window is
// a GtkLayout placed inside its parent's layout. A hosted widget sits in its window's layout at
// the client origin. The model stays authoritative: the mirror only ever reads it.

#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "platform/win/text/utf_codec.h"
#include "platform/win/windows/display/internal/display_mirror_gtk.h"
#include "platform/win/windows/display/internal/input_map_gtk.h"
#include "platform/win/windows/display/internal/x_server_loss_gtk.h"
#include "platform/win/windows/display/paint_gtk.h"
#include "platform/win/windows/display/widget_host_gtk.h"
#include "platform/win/windows/icon_resource.h"
#include "platform/win/windows/internal/screen_info.h"
#include "platform/win/windows/internal/thread_queue.h"
#include "platform/win/windows/internal/window_model.h"
#include "platform/win/windows/internal/window_ops.h"

// After our headers: Xlib defines macros (True, False, Bool, Status, ...) they must not see.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace kelvo::win {
namespace {

// Carries each change the window model reports over to GTK widgets. Apply looks up the window's
// entry and passes the change to a method that copies what it needs from the model under the
// model's lock, then calls GTK with the lock released. Create builds the widgets and runs the same
// methods for the first state; Forget takes them down. EnsureDisplay must run on the main thread
// to register the mirror. The flag here is set at its first real attempt and stays set if that
// fails, so a process without a display does not try again.
bool g_started = false;

// Guards the monitor list and the DPI below. Monitors and LogicalDpi do not check their thread,
// while RefreshScreens rewrites both values on the display's events.
std::mutex g_screen_mutex;
// One monitor at the origin stands in until a display has been read. RefreshScreens does not store
// an empty list, so callers find at least one entry here.
std::vector<MonitorData> g_monitors{
    MonitorData{RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1080}, true}};
UINT g_dpi = USER_DEFAULT_SCREEN_DPI;

// A copy of one window's model state, taken so that no GTK call runs under the model's lock: GTK
// can emit signals from inside a call, and their handlers may need the model. Take a new one after
// anything that may have changed the window.
struct Snapshot {
  bool exists = false;
  DWORD style = 0;
  DWORD ex_style = 0;
  HWND parent = nullptr;
  HWND owner = nullptr;
  // Screen coordinates for a top-level; for a child, relative to the parent's client area, which
  // is why the parent's client offset is added when it is placed.
  RECT rect;
  // Relative to the window's own top left corner, so its left and top serve directly as the hosted
  // widget's place in the layout.
  RECT client;
  bool minimized = false;
  bool full_screen = false;
  std::u16string text;
  std::optional<RegionShape> region;
  BYTE alpha = 255;
  UINT class_style = 0;
  // Borrowed from the model without a reference of its own, so use it at once and do not keep it.
  GtkWidget* hosted = nullptr;
  HICON icon_big = nullptr;
  HICON icon_small = nullptr;
};

// Asks the window manager to iconify or deiconify a top-level, remembering the request so its
// answer is not taken for a change the user made.
void RequestIconic(MirrorEntry& entry, bool iconic) {
  // Kept because the window's reported state lags behind the request: a restore that follows
  // closely on a minimise relies on this flag to know that there is something to undo.
  entry.requested_iconic = iconic;
  entry.last_state_request = Clock::now();
  if (iconic) {
    gtk_window_iconify(GTK_WINDOW(entry.toplevel));
  } else {
    gtk_window_deiconify(GTK_WINDOW(entry.toplevel));
  }
}

Snapshot Read(HWND hwnd) {
  Snapshot s;
  auto& model = WindowModel::Get();
  // Held until the return, so all the fields come from the same moment.
  std::lock_guard lock(model.mutex());
  const WindowData* w = model.Find(hwnd);
  if (w == nullptr)
    return s;
  s.exists = true;
  s.style = w->style;
  s.ex_style = w->ex_style;
  s.parent = w->parent;
  s.owner = w->owner;
  s.rect = w->rect;
  s.client = w->client;
  s.minimized = w->minimized;
  s.full_screen = w->full_screen;
  s.text = w->text;
  s.region = w->region;
  s.alpha = w->layered_alpha;
  s.class_style = w->class_style;
  s.hosted = static_cast<GtkWidget*>(w->hosted.get());
  s.icon_big = w->icon_big;
  s.icon_small = w->icon_small;
  return s;
}

// Gathers everything from GDK first and takes the lock only to store it, so readers on other
// threads wait no longer than the swap. Without a display the earlier values stay.
void RefreshScreens() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr)
    return;
  std::vector<MonitorData> monitors;
  const int count = gdk_display_get_n_monitors(display);
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle geometry;
    GdkRectangle work;
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &work);
    // GDK gives position and size, RECT wants edges: a monitor at x 1920 with width 1280 becomes
    // left 1920, right 3200. When GDK names no primary monitor, the first one counts as primary.
    monitors.push_back(MonitorData{
        RECT{geometry.x, geometry.y, geometry.x + geometry.width, geometry.y + geometry.height},
        RECT{work.x, work.y, work.x + work.width, work.y + work.height},
        primary != nullptr ? monitor == primary : i == 0});
  }
  // GDK reports -1 when no resolution is set, which falls back to the default DPI below. Otherwise
  // adding 0.5 before the cast rounds to the nearest whole number: 119.6 gives 120.
  const double resolution = gdk_screen_get_resolution(gdk_screen_get_default());
  std::lock_guard lock(g_screen_mutex);
  if (!monitors.empty())
    g_monitors = std::move(monitors);
  g_dpi = resolution > 0 ? static_cast<UINT>(resolution + 0.5) : USER_DEFAULT_SCREEN_DPI;
}

// The window manager announces the work area on the root window (_NET_WORKAREA, from the panels'
// struts); it changes without any monitor changing when a panel starts, ends or is resized.
GdkFilterReturn OnRootEvent(GdkXEvent* xevent, GdkEvent* /*event*/, gpointer /*data*/) {
  const auto* x = static_cast<const XEvent*>(xevent);
  if (x->type == PropertyNotify &&
      x->xproperty.atom ==
          gdk_x11_get_xatom_by_name_for_display(gdk_display_get_default(), "_NET_WORKAREA")) {
    // The new work area has to be stored before the maximised windows are fitted again, or they
    // would be fitted to the old one.
    RefreshScreens();
    RefitMaximisedWindows();
  }
  // The filter only listens; GDK must still process the event itself.
  return GDK_FILTER_CONTINUE;
}

void WatchWorkArea() {
  GdkWindow* root = gdk_get_default_root_window();
  // OnRootEvent reads the native event as an XEvent, which holds only for the X11 backend.
  if (root == nullptr || !GDK_IS_X11_WINDOW(root))
    return;
  // Adds to the events already selected on the root window. Setting the property mask alone would
  // drop the others.
  gdk_window_set_events(
      root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_PROPERTY_CHANGE_MASK));
  gdk_window_add_filter(root, &OnRootEvent, nullptr);
}

// Adds one strip per row, from the first contained pixel to the last. If a row contains pixels 3
// to 6, x0 stops at 3 and x1 at 7, giving a strip at 3 of width 4. A gap inside a row would be
// covered as well, so this suits shapes whose rows are unbroken. The caller destroys the region.
cairo_region_t* BuildRegion(const RegionShape& shape) {
  cairo_region_t* region = cairo_region_create();
  const RECT& box = shape.box;
  for (int y = box.top; y < box.bottom; ++y) {
    int x0 = box.left;
    while (x0 < box.right && !shape.Contains(x0, y))
      ++x0;
    int x1 = box.right;
    // In a row with no contained pixel x0 has already reached the right edge, so this loop does
    // not run and no strip is added.
    while (x1 > x0 && !shape.Contains(x1 - 1, y))
      --x1;
    if (x1 > x0) {
      const cairo_rectangle_int_t row{x0, y, x1 - x0, 1};
      cairo_region_union_rectangle(region, &row);
    }
  }
  return region;
}

// The part of a layered window's image that takes pointer input: every pixel that is not fully
// transparent (the rule LayeredTransparentAt answers the model's hit tests with).
cairo_region_t* BuildInputRegion(cairo_surface_t* image) {
  cairo_region_t* region = cairo_region_create();
  const int width = cairo_image_surface_get_width(image);
  const int height = cairo_image_surface_get_height(image);
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  for (int y = 0; y < height; ++y) {
    // The stride is in bytes and may exceed width times 4, so rows are found by it and not by the
    // width.
    const unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
    int x = 0;
    // Collects each run of non-transparent pixels separately, so holes stay open to input. Alphas
    // 0, 255, 255, 0, 9 give a run at 1 of width 2 and a run at 4 of width 1.
    while (x < width) {
      const auto opaque = [&](int at) {
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, row + static_cast<std::ptrdiff_t>(at) * 4, sizeof pixel);
        // Cairo keeps alpha in the top byte of the native 32-bit pixel, so the shift works in
        // either byte order. An alpha of 1 is enough to take input.
        return (pixel >> 24) != 0;
      };
      while (x < width && !opaque(x))
        ++x;
      const int start = x;
      while (x < width && opaque(x))
        ++x;
      // Transparent pixels at the end of a row leave x equal to start, and an empty run must not
      // be added.
      if (x > start) {
        const cairo_rectangle_int_t run{start, y, x - start, 1};
        cairo_region_union_rectangle(region, &run);
      }
    }
  }
  return region;
}

}  // namespace

void GtkMirror::Create(HWND hwnd) {
  const Snapshot s = Read(hwnd);
  if (!s.exists)
    return;
  MirrorEntry entry;
  entry.area = gtk_layout_new(nullptr, nullptr);
  g_object_set_data(G_OBJECT(entry.area), "kelvo-hwnd", hwnd);
  gtk_widget_set_can_focus(entry.area, TRUE);
  ConnectSurfaceEvents(hwnd, entry.area);
  gtk_widget_show(entry.area);
  if (s.parent == nullptr) {
    entry.toplevel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // Our own reference keeps the pointer valid even if GTK destroys the window first. Forget or
    // ApplyParent releases it.
    g_object_ref_sink(entry.toplevel);
    g_object_set_data(G_OBJECT(entry.toplevel), "kelvo-hwnd", hwnd);
    gtk_container_add(GTK_CONTAINER(entry.toplevel), entry.area);
    ConnectToplevelEvents(hwnd, entry.toplevel);
    gtk_window_set_default_size(GTK_WINDOW(entry.toplevel),
                                std::max<LONG>(1, s.rect.right - s.rect.left),
                                std::max<LONG>(1, s.rect.bottom - s.rect.top));
    gtk_window_move(GTK_WINDOW(entry.toplevel), s.rect.left, s.rect.top);
  } else if (MirrorEntry* parent = Find(s.parent)) {
    // The layout's origin is the parent's window corner, not its client corner: a child at left 10
    // in a parent whose client area begins at 8 is put at 18.
    const Snapshot p = Read(s.parent);
    gtk_layout_put(GTK_LAYOUT(parent->area), entry.area, s.rect.left + p.client.left,
                   s.rect.top + p.client.top);
  }
  // The entry must be in the map before the calls below, as ApplyGeometry reaches PlaceHosted,
  // which looks it up by handle.
  entries_[hwnd] = entry;
  MirrorEntry& stored = entries_[hwnd];
  // Style comes first because the visual and the type hint are only set on a window not yet
  // realised; visibility comes last so the window appears with its size, shape and icon in place.
  ApplyStyle(hwnd, stored);
  ApplyGeometry(hwnd, stored);
  ApplyInputShape(hwnd, stored);
  ApplyIcon(hwnd, stored);
  ApplyVisibility(hwnd, stored);
}

// The desktop shows a top-level's icon in its task bar and switcher; it picks the size it needs
// from the list (the big icon first).
void GtkMirror::ApplyIcon(HWND hwnd, MirrorEntry& entry) {
  if (entry.toplevel == nullptr)
    return;
  const Snapshot s = Read(hwnd);
  GList* pixbufs = nullptr;
  // Each icon is put at the front of the list, so going from small to big leaves the big one
  // first.
  for (HICON icon : {s.icon_small, s.icon_big}) {
    if (GdkPixbuf* pixbuf = icon != nullptr ? IconPixbuf(icon) : nullptr)
      pixbufs = g_list_prepend(pixbufs, pixbuf);
  }
  // GTK keeps its own references; a null list takes the icon away.
  gtk_window_set_icon_list(GTK_WINDOW(entry.toplevel), pixbufs);
  g_list_free(pixbufs);
}

void GtkMirror::ApplyGeometry(HWND hwnd, MirrorEntry& entry) {
  const Snapshot s = Read(hwnd);
  // An empty or inverted rectangle becomes 1 x 1, since GTK refuses to resize a window to zero.
  const int width = std::max<LONG>(1, s.rect.right - s.rect.left);
  const int height = std::max<LONG>(1, s.rect.bottom - s.rect.top);
  // A layout's surface is at least its scroll size (100 x 100 unless told otherwise).
  gtk_layout_set_size(GTK_LAYOUT(entry.area), static_cast<guint>(width),
                      static_cast<guint>(height));
  if (entry.toplevel != nullptr) {
    // A move that began on the display is already true there; sending it back would make an echo.
    if (!entry.from_display) {
      // Nothing answers a request for where the window already is.
      const bool already_there = entry.pending_requests.empty()
                                     ? entry.shown && EqualRect(&*entry.shown, &s.rect)
                                     : EqualRect(&entry.pending_requests.back(), &s.rect);
      // With requests outstanding, the last of them is where the window will end up, so that one
      // is compared and not the place shown now. If it is shown at A with B pending, a return to A
      // still counts as a new request.
      if (!already_there) {
        entry.pending_requests.push_back(s.rect);
        if (entry.pending_requests.size() > kMaxPendingRequests)
          entry.pending_requests.pop_front();
      }
      gtk_window_move(GTK_WINDOW(entry.toplevel), s.rect.left, s.rect.top);
      gtk_window_resize(GTK_WINDOW(entry.toplevel), width, height);
    }
  } else if (MirrorEntry* parent = Find(s.parent)) {
    const Snapshot p = Read(s.parent);
    gtk_layout_move(GTK_LAYOUT(parent->area), entry.area, s.rect.left + p.client.left,
                    s.rect.top + p.client.top);
    // A layout gives its children the size they request, so this is how a child window is resized.
    gtk_widget_set_size_request(entry.area, width, height);
  }
  PlaceHosted(hwnd);
  if (s.region)
    ApplyRegion(hwnd, entry);
}

void GtkMirror::PlaceHosted(HWND hwnd) {
  MirrorEntry* entry = Find(hwnd);
  if (entry == nullptr)
    return;
  const Snapshot s = Read(hwnd);
  if (s.hosted == nullptr)
    return;
  // Handles both the first placement and a widget that sits in another container. It has to leave
  // that one first, as GTK does not put a widget that still has a parent into a layout.
  if (gtk_widget_get_parent(s.hosted) != entry->area) {
    if (GtkWidget* old = gtk_widget_get_parent(s.hosted)) {
      gtk_container_remove(GTK_CONTAINER(old), s.hosted);
    }
    gtk_layout_put(GTK_LAYOUT(entry->area), s.hosted, s.client.left, s.client.top);
  } else {
    gtk_layout_move(GTK_LAYOUT(entry->area), s.hosted, s.client.left, s.client.top);
  }
  gtk_widget_set_size_request(s.hosted, std::max<LONG>(1, s.client.right - s.client.left),
                              std::max<LONG>(1, s.client.bottom - s.client.top));
  gtk_widget_show(s.hosted);
}

// For a top-level the GtkWindow is shown or hidden while its layout stays shown from Create on; a
// child has only its layout to switch.
void GtkMirror::ApplyVisibility(HWND hwnd, MirrorEntry& entry) {
  const Snapshot s = Read(hwnd);
  const bool visible = (s.style & WS_VISIBLE) != 0;
  if (entry.toplevel != nullptr) {
    if (visible) {
      gtk_widget_show(entry.toplevel);
      if (s.minimized)
        RequestIconic(entry, true);
    } else {
      gtk_widget_hide(entry.toplevel);
    }
  } else {
    gtk_widget_set_visible(entry.area, visible);
  }
}

// Runs for text, z-order and parent changes as well as style changes, so each step must bear being
// repeated.
void GtkMirror::ApplyStyle(HWND hwnd, MirrorEntry& entry) {
  const Snapshot s = Read(hwnd);
  if (entry.toplevel == nullptr)
    return;
  GtkWindow* window = GTK_WINDOW(entry.toplevel);
  // WS_CAPTION is two bits, one of them WS_BORDER. Testing for nonzero would give a title bar to a
  // window that has just a border.
  gtk_window_set_decorated(window, (s.style & WS_CAPTION) == WS_CAPTION);
  // GTK sizes a non-resizable window from its content's request, and the sizes set by
  // ApplyGeometry would then not hold.
  gtk_window_set_resizable(window, TRUE);
  // Tool windows and owned windows have no task-bar entry (unless they ask for one).
  const bool no_taskbar = (s.ex_style & WS_EX_TOOLWINDOW) != 0 ||
                          (s.owner != nullptr && (s.ex_style & WS_EX_APPWINDOW) == 0);
  // WS_EX_APPWINDOW brings back the entry of an owned window, but not that of a tool window.
  gtk_window_set_skip_taskbar_hint(window, no_taskbar);
  gtk_window_set_skip_pager_hint(window, no_taskbar);
  gtk_window_set_keep_above(window, (s.ex_style & WS_EX_TOPMOST) != 0);
  const bool activates = (s.ex_style & WS_EX_NOACTIVATE) == 0;
  gtk_window_set_accept_focus(window, activates);
  gtk_window_set_focus_on_map(window, activates);
  if ((s.ex_style & WS_EX_LAYERED) != 0 && !gtk_widget_get_realized(entry.toplevel) &&
      IsCompositedDisplay()) {
    // Translucency needs the RGBA visual, which a window only takes before it is realised.
    gtk_widget_set_visual(entry.toplevel,
                          gdk_screen_get_rgba_visual(gtk_widget_get_screen(entry.toplevel)));
    // Stops GTK from painting its own background, which would cover the transparent parts.
    gtk_widget_set_app_paintable(entry.toplevel, TRUE);
    gtk_widget_set_app_paintable(entry.area, TRUE);
  }
  if ((s.ex_style & WS_EX_TOOLWINDOW) != 0 && !gtk_widget_get_realized(entry.toplevel)) {
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_UTILITY);
  }
  // The model's alpha counts only while the window is layered: 51 gives an opacity of 0.2, and
  // dropping the style returns the window to fully opaque.
  gtk_widget_set_opacity(entry.toplevel, (s.ex_style & WS_EX_LAYERED) != 0 ? s.alpha / 255.0 : 1.0);
  gtk_window_set_title(window, Utf16ToUtf8Lossy(s.text).c_str());
  MirrorEntry* owner = s.owner != nullptr ? Find(s.owner) : nullptr;
  // Owned windows stay above their owners.
  gtk_window_set_transient_for(window, owner != nullptr && owner->toplevel != nullptr
                                           ? GTK_WINDOW(owner->toplevel)
                                           : nullptr);
  ApplyFullScreen(s.full_screen, entry);
}

void GtkMirror::ApplyRegion(HWND hwnd, MirrorEntry& entry) {
  const Snapshot s = Read(hwnd);
  GtkWidget* target = entry.toplevel != nullptr ? entry.toplevel : entry.area;
  if (!s.region) {
    gtk_widget_shape_combine_region(target, nullptr);
    return;
  }
  cairo_region_t* region = BuildRegion(*s.region);
  gtk_widget_shape_combine_region(target, region);
  cairo_region_destroy(region);
}

void GtkMirror::ApplyInputShape(HWND hwnd, MirrorEntry& entry) {
  cairo_surface_t* image = nullptr;
  {
    auto& model = WindowModel::Get();
    // The lock covers just the lookup and the extra reference. That reference keeps the image
    // alive for the scan below, even if the model lets go of it meanwhile.
    std::lock_guard lock(model.mutex());
    const WindowData* w = model.Find(hwnd);
    if (w == nullptr)
      return;
    if ((w->ex_style & WS_EX_LAYERED) != 0 && w->layered)
      image = cairo_surface_reference(w->layered.get());
  }
  GtkWidget* target = entry.toplevel != nullptr ? entry.toplevel : entry.area;
  if (image == nullptr) {
    // Clears a shape only if this method set one before.
    if (entry.input_shaped)
      gtk_widget_input_shape_combine_region(target, nullptr);
    entry.input_shaped = false;
    return;
  }
  // The widget keeps the shape and sets it again whenever its window is realised, so an
  // unmapped window gets it too. X applies it with or without a compositor.
  cairo_region_t* region = BuildInputRegion(image);
  cairo_surface_destroy(image);
  gtk_widget_input_shape_combine_region(target, region);
  cairo_region_destroy(region);
  entry.input_shaped = true;
}

void GtkMirror::ApplyParent(HWND hwnd, MirrorEntry& entry) {
  const Snapshot s = Read(hwnd);
  if (entry.toplevel != nullptr) {
    if (s.parent == nullptr) {
      ApplyStyle(hwnd, entry);
      return;
    }
    // A top-level became a child: its surface moves into the new parent.
    g_object_ref(entry.area);
    // Removal drops the container's reference to the surface; the one taken just before keeps it
    // alive until it has a new parent.
    gtk_container_remove(GTK_CONTAINER(entry.toplevel), entry.area);
    gtk_widget_destroy(entry.toplevel);
    // Gives back the reference Create took; the destroy above has made GTK drop its own.
    g_object_unref(entry.toplevel);
    entry.toplevel = nullptr;
  } else {
    g_object_ref(entry.area);
    if (GtkWidget* old = gtk_widget_get_parent(entry.area)) {
      gtk_container_remove(GTK_CONTAINER(old), entry.area);
    }
  }
  if (s.parent != nullptr) {
    if (MirrorEntry* parent = Find(s.parent)) {
      // The position is provisional. The surface has to be in the layout before ApplyGeometry can
      // move it to its real place.
      gtk_layout_put(GTK_LAYOUT(parent->area), entry.area, 0, 0);
    }
    g_object_unref(entry.area);
    ApplyGeometry(hwnd, entry);
    ApplyVisibility(hwnd, entry);
  } else {
    // A child became a top-level: give it a window of its own.
    GtkWidget* area = entry.area;
    // The entry parameter refers into the map and is dead after this erase, so the surface pointer
    // is copied out first. Create then starts a new entry without old requests or flags.
    entries_.erase(hwnd);
    gtk_widget_destroy(area);
    g_object_unref(area);
    Create(hwnd);
  }
}

void GtkMirror::Apply(HWND hwnd, Change change) {
  if (change == Change::kCreated) {
    if (Find(hwnd) == nullptr)
      Create(hwnd);
    return;
  }
  // Changes to a window that has no entry are dropped; Create reads the whole state when one is
  // made.
  MirrorEntry* entry = Find(hwnd);
  if (entry == nullptr)
    return;
  switch (change) {
    case Change::kGeometry:
      ApplyGeometry(hwnd, *entry);
      break;
    case Change::kVisibility:
      ApplyVisibility(hwnd, *entry);
      break;
    case Change::kStyle:
      ApplyStyle(hwnd, *entry);
      // No longer layered: input everywhere again (a layered window keeps its image's shape).
      if (entry->input_shaped &&
          (static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)) & WS_EX_LAYERED) == 0) {
        ApplyInputShape(hwnd, *entry);
      }
      break;
    case Change::kText:
      // The title is set along with the style, so a text change takes the same path.
      ApplyStyle(hwnd, *entry);
      break;
    case Change::kParent:
      // The entry may have been erased and created anew in this call, so do not use the pointer
      // after it.
      ApplyParent(hwnd, *entry);
      break;
    case Change::kIcon:
      ApplyIcon(hwnd, *entry);
      break;
    case Change::kRegion:
      ApplyRegion(hwnd, *entry);
      break;
    case Change::kZOrder: {
      if (entry->toplevel != nullptr) {
        ApplyStyle(hwnd, *entry);
        if (GdkWindow* w = gtk_widget_get_window(entry->toplevel);
            w != nullptr && !entry->from_display) {
          // No window before this one means it is first in the z-order; others are not raised.
          if (GetWindow(hwnd, GW_HWNDPREV) == nullptr)
            gdk_window_raise(w);
        }
      } else if (GdkWindow* w = gtk_widget_get_window(entry->area)) {
        if (GetWindow(hwnd, GW_HWNDPREV) == nullptr)
          gdk_window_raise(w);
        if (GetWindow(hwnd, GW_HWNDNEXT) == nullptr)
          gdk_window_lower(w);
      }
      break;
    }
    case Change::kActivate:
      // An activation that came from the display is not presented again, and a hidden window is
      // not shown by activating it.
      if (entry->toplevel != nullptr && !entry->from_display && IsWindowVisible(hwnd)) {
        gtk_window_present(GTK_WINDOW(entry->toplevel));
      }
      break;
    case Change::kFocus:
      if (gtk_widget_get_realized(entry->area) && !gtk_widget_has_focus(entry->area)) {
        const Snapshot s = Read(hwnd);
        // A window hosting a widget hands the keyboard to it (a text entry, a web view).
        gtk_widget_grab_focus(s.hosted != nullptr ? s.hosted : entry->area);
      }
      break;
    case Change::kMinimize:
      if (entry->toplevel != nullptr)
        RequestIconic(*entry, true);
      break;
    case Change::kRestore:
      if (entry->toplevel != nullptr) {
        GdkWindow* window = gtk_widget_get_window(entry->toplevel);
        const GdkWindowState state =
            window != nullptr ? gdk_window_get_state(window) : GdkWindowState{};
        // The reported state can still lack the iconified flag just after a minimise, so our own
        // request is checked too. Otherwise a quick minimise and restore would leave the window
        // iconified.
        if ((state & GDK_WINDOW_STATE_ICONIFIED) != 0 || entry->requested_iconic)
          RequestIconic(*entry, false);
        // A window the window manager maximised leaves that state when the model restores it;
        // one that the model keeps maximised (a restore from minimised to maximised) stays.
        if ((state & GDK_WINDOW_STATE_MAXIMIZED) != 0 && !IsZoomed(hwnd))
          gtk_window_unmaximize(GTK_WINDOW(entry->toplevel));
      }
      break;
    case Change::kEnabled:
      break;  // input is filtered by the model's enabled state
    case Change::kInvalidate:
      gtk_widget_queue_draw(entry->area);
      break;
    case Change::kLayeredImage:
      // Clicks must follow the new image's transparent pixels, not just its drawing.
      ApplyInputShape(hwnd, *entry);
      gtk_widget_queue_draw(entry->area);
      break;
    case Change::kCreated:
    case Change::kDestroyed:
      break;
  }
}

void GtkMirror::Forget(HWND hwnd) {
  const auto it = entries_.find(hwnd);
  if (it == entries_.end())
    return;
  // Copied and erased before anything is destroyed, so a handler that runs during the destruction
  // finds no entry for the window.
  MirrorEntry entry = it->second;
  entries_.erase(it);
  if (pointer_area_ == entry.area)
    pointer_area_ = nullptr;
  if (entry.toplevel != nullptr) {
    gtk_widget_destroy(entry.toplevel);
    g_object_unref(entry.toplevel);
  } else {
    gtk_widget_destroy(entry.area);
  }
}

void GtkMirror::SetCursorFor(UINT_PTR id) {
  // An id of 0 keeps the current cursor and sets it again on the surfaces realised by now.
  if (id != 0)
    cursor_ = id;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr)
    return;
  GdkCursor* cursor = gdk_cursor_new_from_name(display, CursorName(cursor_));
  for (auto& [hwnd, entry] : entries_) {
    // A layout's content lives in its bin window, which exists only once the layout is realised.
    if (GdkWindow* w = gtk_widget_get_realized(entry.area)
                           ? gtk_layout_get_bin_window(GTK_LAYOUT(entry.area))
                           : nullptr) {
      gdk_window_set_cursor(w, cursor);
    }
  }
  if (cursor != nullptr)
    g_object_unref(cursor);
}

std::vector<MonitorData> Monitors() {
  std::lock_guard lock(g_screen_mutex);
  return g_monitors;
}

UINT LogicalDpi() {
  std::lock_guard lock(g_screen_mutex);
  return g_dpi;
}

bool QueryDisplayPointer(POINT* point) {
  // The started flag alone is not enough, since it is also set when no display could be opened;
  // the mirror is registered only after success. On a false return the point is left untouched.
  if (!g_started || GetDisplayMirror() == nullptr || !IsMainThread())
    return false;
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr)
    return false;
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  *point = POINT{x, y};
  return true;
}

void EnsureDisplay() {
  if (g_started || g_display_disabled || !IsMainThread())
    return;
  g_started = true;
  // If the process has already opened a display, GTK is not initialised a second time.
  if (gdk_display_get_default() == nullptr) {
    const char* display = std::getenv("DISPLAY");
    // Without a display name the windows live in the model only, and no mirror is registered.
    if (display == nullptr || *display == '\0')
      return;
    // Has to come before GTK is initialised, which is when the backend is chosen.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr))
      return;
  }
  EndProcessWhenXServerGoes();
  RefreshScreens();
  WatchWorkArea();
  GdkScreen* screen = gdk_screen_get_default();
  g_signal_connect(screen, "size-changed",
                   G_CALLBACK(+[](GdkScreen*, gpointer) { RefreshScreens(); }), nullptr);
  g_signal_connect(screen, "monitors-changed",
                   G_CALLBACK(+[](GdkScreen*, gpointer) { RefreshScreens(); }), nullptr);
  // Comes last, so that the screen data and the watchers are ready before the first change reaches
  // the mirror.
  SetDisplayMirror(&GtkMirror::Get(), GetCurrentThreadId());
}

}  // namespace kelvo::win
