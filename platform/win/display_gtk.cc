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
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

#include "platform/win/display_mirror_gtk.h"
#include "platform/win/input_map_gtk.h"
#include "platform/win/paint_gtk.h"
#include "platform/win/screen_info.h"
#include "platform/win/thread_queue.h"
#include "platform/win/utf16.h"
#include "platform/win/widget_host_gtk.h"
#include "platform/win/window_model.h"
#include "platform/win/window_ops.h"

namespace kelvo::win {
namespace {

// For this long after a move or resize request, a configure event that disagrees with the request
// is held back. It is also the period of OnConfigure's recheck timer, so a held rectangle is
// applied between 400 and about 800 ms after the last request.
constexpr auto kConfigureGrace = std::chrono::milliseconds(400);

// Set by the first attempt in EnsureDisplay, even one that then finds no display, so the screen
// signals are connected at most once and a failed start is not tried again.
bool g_started = false;

// Guards g_monitors and g_dpi. RefreshScreens replaces them under it; Monitors and LogicalDpi hand
// out copies, so no caller holds a reference into the list.
std::mutex g_screen_mutex;
// Stands until RefreshScreens has found a monitor: one primary screen of 1920 x 1080 whose work
// area is the whole screen. Callers without a display still get a non-empty list.
std::vector<MonitorData> g_monitors{
    MonitorData{RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1080}, true}};
UINT g_dpi = USER_DEFAULT_SCREEN_DPI;

// A copy of the model's fields for one window. The GTK calls work from this copy without holding
// the model's lock, because they can emit signals whose handlers take that lock themselves.
struct Snapshot {
  bool exists = false;
  DWORD style = 0;
  DWORD ex_style = 0;
  HWND parent = nullptr;
  HWND owner = nullptr;
  // Screen coordinates for a top-level window. For a child it is relative to the parent's client
  // origin, so placing it in the parent's layout adds the parent's client offset.
  RECT rect;
  // Relative to the window's own rectangle, not to the screen; client.left and client.top are
  // therefore the position of a hosted widget in the layout.
  RECT client;
  bool minimized = false;
  std::u16string text;
  std::optional<RegionShape> region;
  BYTE alpha = 255;
  UINT class_style = 0;
  GtkWidget* hosted = nullptr;
};

// Copies under the lock and releases it on return. A handle the model does not know gives the
// defaults with exists false.
Snapshot Read(HWND hwnd) {
  Snapshot s;
  auto& model = WindowModel::Get();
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
  s.text = w->text;
  s.region = w->region;
  s.alpha = w->layered_alpha;
  s.class_style = w->class_style;
  s.hosted = static_cast<GtkWidget*>(w->hosted.get());
  return s;
}

// Queries GDK first and takes the lock only to store the results. Without a display, or when GDK
// reports no monitors, the previous monitor list stays, so the list never becomes empty.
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
    // GDK gives an origin and a size, RECT wants edges: a monitor at x 1920 with width 1280
    // becomes left 1920, right 3200. When GDK names no primary monitor, the first one counts as
    // primary.
    monitors.push_back(MonitorData{
        RECT{geometry.x, geometry.y, geometry.x + geometry.width, geometry.y + geometry.height},
        RECT{work.x, work.y, work.x + work.width, work.y + work.height},
        primary != nullptr ? monitor == primary : i == 0});
  }
  const double resolution = gdk_screen_get_resolution(gdk_screen_get_default());
  std::lock_guard lock(g_screen_mutex);
  if (!monitors.empty())
    g_monitors = std::move(monitors);
  // GDK answers a negative resolution when none is set, which selects the default. Otherwise the
  // value is rounded to the nearest whole number: 96.6 gives 97.
  g_dpi = resolution > 0 ? static_cast<UINT>(resolution + 0.5) : USER_DEFAULT_SCREEN_DPI;
}

// Scans each pixel row from both ends and adds one span between the outermost contained pixels. If
// a row of a box from 0 to 10 contains pixels 3 to 6, x0 stops at 3 and x1 at 7, a span of width
// 4. A row without pixels adds nothing, and a gap inside a row is covered by the span. The caller
// owns the region and must destroy it.
cairo_region_t* BuildRegion(const RegionShape& shape) {
  cairo_region_t* region = cairo_region_create();
  const RECT& box = shape.box;
  for (int y = box.top; y < box.bottom; ++y) {
    int x0 = box.left;
    while (x0 < box.right && !shape.Contains(x0, y))
      ++x0;
    int x1 = box.right;
    while (x1 > x0 && !shape.Contains(x1 - 1, y))
      --x1;
    if (x1 > x0) {
      const cairo_rectangle_int_t row{x0, y, x1 - x0, 1};
      cairo_region_union_rectangle(region, &row);
    }
  }
  return region;
}

// GDK numbers the middle button 2 and the right button 3. Its state describes the moment before
// the event, so the press handler adds its own button to this result and the release handler takes
// it out.
WPARAM MouseKeys(guint state) {
  WPARAM keys = 0;
  if ((state & GDK_BUTTON1_MASK) != 0)
    keys |= MK_LBUTTON;
  if ((state & GDK_BUTTON3_MASK) != 0)
    keys |= MK_RBUTTON;
  if ((state & GDK_BUTTON2_MASK) != 0)
    keys |= MK_MBUTTON;
  if ((state & GDK_SHIFT_MASK) != 0)
    keys |= MK_SHIFT;
  if ((state & GDK_CONTROL_MASK) != 0)
    keys |= MK_CONTROL;
  return keys;
}

HWND HwndOf(gpointer data) {
  return static_cast<HWND>(data);
}

UINT ClassDoubleClicks(HWND hwnd) {
  auto& model = WindowModel::Get();
  std::lock_guard lock(model.mutex());
  const WindowData* w = model.Find(hwnd);
  return w != nullptr ? (w->class_style & CS_DBLCLKS) : 0;
}

// The root is checked as well as the window itself: disabling a top-level window has to stop input
// to its children, whose own enabled flags stay set.
bool InputAllowed(HWND hwnd) {
  if (!IsWindow(hwnd))
    return false;
  const HWND root = GetAncestor(hwnd, GA_ROOT);
  return IsWindowEnabled(root) && IsWindowEnabled(hwnd);
}

}  // namespace

namespace {

// --- Input --------------------------------------------------------------------------------

POINT ScreenFromEvent(HWND hwnd, double x, double y) {
  // Event coordinates are relative to the window's surface (its window rectangle); the model
  // turns them into screen coordinates, so handlers compare them with GetWindowRect.
  RECT rect;
  GetWindowRect(hwnd, &rect);
  // The fraction is dropped: a window whose left edge is at 200 and an event at x 35.7 give screen
  // x 235.
  return POINT{rect.left + static_cast<LONG>(x), rect.top + static_cast<LONG>(y)};
}

// Takes screen coordinates because the target may be a capturing window other than the one that
// got the event. With the target's client origin at (100, 100), a pointer at (90, 120) becomes
// (-10, 20). The message is posted, so the GTK handler returns before the window acts on it.
void PostMouse(HWND target, UINT message, WPARAM keys, POINT screen) {
  POINT client = screen;
  ScreenToClient(target, &client);
  PostMessageW(target, message, keys, PackPoint(client.x, client.y));
}

// Every button number other than 1 and 3 counts as the middle button, the same choice the message
// selection in the press and release handlers makes.
int ButtonKey(guint button) {
  return button == 1 ? VK_LBUTTON : button == 3 ? VK_RBUTTON : VK_MBUTTON;
}

// Works in a fixed order: key state, enabled check, activation, GTK focus, hit test, and then the
// client message. Activation comes before the message is posted, so the window is asked to become
// active before it handles the click.
gboolean OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  const HWND hwnd = HwndOf(data);
  // Recorded before the enabled check, so the key state follows the physical button even over a
  // disabled window. A double-click event comes after a plain press that has already set it.
  if (event->type == GDK_BUTTON_PRESS)
    SetKeyDown(ButtonKey(event->button), true);
  if (!InputAllowed(hwnd))
    return TRUE;
  const POINT screen = ScreenFromEvent(hwnd, event->x, event->y);
  SetLastPointer(POINT{static_cast<LONG>(event->x_root), static_cast<LONG>(event->y_root)});
  const HWND capture = GetCapture();
  const HWND target = capture != nullptr ? capture : hwnd;
  const HWND root = GetAncestor(hwnd, GA_ROOT);
  // A window with WS_EX_NOACTIVATE takes the click without becoming active, and a root that is
  // active already is not activated again.
  if ((GetWindowLongW(root, GWL_EXSTYLE) & WS_EX_NOACTIVATE) == 0 && GetActiveWindow() != root) {
    Activate(root);
  }
  if (gtk_widget_get_can_focus(widget) && !gtk_widget_has_focus(widget)) {
    gtk_widget_grab_focus(widget);
  }
  // Only a plain press without capture is hit-tested. A capturing window gets client messages
  // wherever the pointer is, so no move or resize drag may start from its clicks.
  if (event->type == GDK_BUTTON_PRESS && capture == nullptr) {
    const LRESULT hit = SendMessageW(hwnd, WM_NCHITTEST, 0, PackPoint(screen.x, screen.y));
    MirrorEntry* top = GtkMirror::Get().Find(root);
    GdkWindowEdge edge;
    // The window manager takes over the drag from here, so no button message is posted. The new
    // position comes back through OnConfigure.
    if (hit == HTCAPTION && event->button == 1 && top != nullptr && top->toplevel != nullptr) {
      gtk_window_begin_move_drag(GTK_WINDOW(top->toplevel), static_cast<gint>(event->button),
                                 static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                                 event->time);
      return TRUE;
    }
    // A border press on a maximised window starts no resize; it goes on to the non-client message
    // below.
    if (event->button == 1 && ResizeEdge(hit, &edge) && top != nullptr &&
        top->toplevel != nullptr && !IsZoomed(root)) {
      // The window's tracking sizes bound the resize, as on Windows.
      const MINMAXINFO info = QueryMinMax(root);
      GdkGeometry geometry{};
      geometry.min_width = std::max<LONG>(1, info.ptMinTrackSize.x);
      geometry.min_height = std::max<LONG>(1, info.ptMinTrackSize.y);
      // The maximum is never let below the minimum: a minimum of 300 with a maximum of 200 gives
      // 300 for both, which fixes the width.
      geometry.max_width = std::max<LONG>(geometry.min_width, info.ptMaxTrackSize.x);
      geometry.max_height = std::max<LONG>(geometry.min_height, info.ptMaxTrackSize.y);
      gtk_window_set_geometry_hints(
          GTK_WINDOW(top->toplevel), nullptr, &geometry,
          static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
      gtk_window_begin_resize_drag(
          GTK_WINDOW(top->toplevel), edge, static_cast<gint>(event->button),
          static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time);
      return TRUE;
    }
    // FALSE lets GTK offer the press to the parent widget, so a window that declares itself
    // transparent at this point does not swallow the click.
    if (hit == HTNOWHERE || hit == HTTRANSPARENT)
      return FALSE;
    if (hit != HTCLIENT) {
      const UINT nc = event->button == 1 ? WM_NCLBUTTONDOWN : WM_NCRBUTTONDOWN;
      // Non-client messages carry the hit code in wParam and screen coordinates in lParam, unlike
      // the client messages from PostMouse.
      PostMessageW(hwnd, nc, static_cast<WPARAM>(hit), PackPoint(screen.x, screen.y));
      return TRUE;
    }
  }
  // The event's state does not contain the button now being pressed, so it is added. A left press
  // with Ctrl held has only the control bit in its state and yields MK_CONTROL | MK_LBUTTON, which
  // is 9.
  const WPARAM keys = MouseKeys(event->state) | (event->button == 1   ? MK_LBUTTON
                                                 : event->button == 3 ? MK_RBUTTON
                                                                      : MK_MBUTTON);
  UINT message = 0;
  if (event->type == GDK_BUTTON_PRESS) {
    message = event->button == 1   ? WM_LBUTTONDOWN
              : event->button == 3 ? WM_RBUTTONDOWN
                                   : WM_MBUTTONDOWN;
  } else if (event->type == GDK_2BUTTON_PRESS) {
    // GTK reports the second press and then the double click; windows without CS_DBLCLKS only
    // see the presses, as on Windows.
    if (ClassDoubleClicks(target) == 0)
      return TRUE;
    message = event->button == 1   ? WM_LBUTTONDBLCLK
              : event->button == 3 ? WM_RBUTTONDBLCLK
                                   : WM_MBUTTONDBLCLK;
  } else {
    // A triple-click event adds nothing, since its third press has already arrived as a plain
    // press.
    return TRUE;
  }
  PostMouse(target, message, keys, screen);
  return TRUE;
}

// Checks only that the window exists, not that it is enabled: a window disabled between press and
// release still learns that the button went up.
gboolean OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer data) {
  const HWND hwnd = HwndOf(data);
  SetKeyDown(ButtonKey(event->button), false);
  if (!IsWindow(hwnd))
    return TRUE;
  SetLastPointer(POINT{static_cast<LONG>(event->x_root), static_cast<LONG>(event->y_root)});
  const HWND capture = GetCapture();
  const HWND target = capture != nullptr ? capture : hwnd;
  const UINT message = event->button == 1   ? WM_LBUTTONUP
                       : event->button == 3 ? WM_RBUTTONUP
                                            : WM_MBUTTONUP;
  WPARAM keys = MouseKeys(event->state);
  // The state of a release event still contains the released button, while the Windows message
  // reports only the buttons that remain down.
  keys &= ~(event->button == 1 ? MK_LBUTTON : event->button == 3 ? MK_RBUTTON : MK_MBUTTON);
  PostMouse(target, message, keys, ScreenFromEvent(hwnd, event->x, event->y));
  return TRUE;
}

gboolean OnMotion(GtkWidget* widget, GdkEventMotion* event, gpointer data) {
  const HWND hwnd = HwndOf(data);
  if (!IsWindow(hwnd))
    return TRUE;
  SetLastPointer(POINT{static_cast<LONG>(event->x_root), static_cast<LONG>(event->y_root)});
  const POINT screen = ScreenFromEvent(hwnd, event->x, event->y);
  const HWND capture = GetCapture();
  // While a window has the capture, or the left or right button is held, the cursor stays as it
  // is, so it does not flicker when a drag crosses other hit areas.
  if (capture == nullptr && (event->state & (GDK_BUTTON1_MASK | GDK_BUTTON3_MASK)) == 0) {
    // Border cursors for frameless windows come from their hit test, as on Windows.
    const LRESULT hit = SendMessageW(hwnd, WM_NCHITTEST, 0, PackPoint(screen.x, screen.y));
    // A zero cursor means the hit is not on a resize border. The window then chooses its cursor
    // itself through WM_SETCURSOR. This runs before the enabled check, so disabled windows take
    // part too.
    if (const UINT_PTR cursor = CursorForHit(hit); cursor != 0) {
      GdkCursor* c = gdk_cursor_new_from_name(gtk_widget_get_display(widget), CursorName(cursor));
      gdk_window_set_cursor(gtk_widget_get_window(widget), c);
      // The GdkWindow keeps a reference of its own, so ours is dropped. An unknown cursor name
      // gives null, which makes the window inherit its parent's cursor.
      if (c != nullptr)
        g_object_unref(c);
    } else {
      SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd),
                   MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(WM_MOUSEMOVE)));
    }
  }
  if (!InputAllowed(hwnd))
    return TRUE;
  PostMouse(capture != nullptr ? capture : hwnd, WM_MOUSEMOVE, MouseKeys(event->state), screen);
  return TRUE;
}

// The wheel goes to the window under the pointer; neither capture nor focus changes the target. A
// purely horizontal scroll leaves delta at 0 and posts nothing.
gboolean OnScroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
  const HWND hwnd = HwndOf(data);
  if (!InputAllowed(hwnd))
    return TRUE;
  int delta = 0;
  if (event->direction == GDK_SCROLL_UP)
    delta = WHEEL_DELTA;
  if (event->direction == GDK_SCROLL_DOWN)
    delta = -WHEEL_DELTA;
  // GDK counts downwards as positive, Windows upwards, hence the sign. A delta_y of 0.25 gives -30
  // and 1.0 gives -120; a movement too small to reach one unit truncates to 0 and is dropped.
  if (event->direction == GDK_SCROLL_SMOOTH)
    delta = static_cast<int>(-event->delta_y * WHEEL_DELTA);
  if (delta == 0)
    return TRUE;
  const POINT screen = ScreenFromEvent(hwnd, event->x, event->y);
  // The delta travels as a signed 16-bit value in the high word, so -120 becomes 0xFF88. The
  // position is in screen coordinates, as WM_MOUSEWHEEL requires.
  PostMessageW(hwnd, WM_MOUSEWHEEL,
               MAKEWPARAM(static_cast<WORD>(MouseKeys(event->state)),
                          static_cast<WORD>(static_cast<std::int16_t>(delta))),
               PackPoint(screen.x, screen.y));
  return TRUE;
}

gboolean OnEnter(GtkWidget*, GdkEventCrossing*, gpointer) {
  // Zero keeps the remembered cursor and applies it again to every area, which replaces a border
  // cursor that OnMotion left on a single window.
  GtkMirror::Get().SetCursorFor(0);
  return FALSE;
}

gboolean OnLeave(GtkWidget*, GdkEventCrossing* event, gpointer data) {
  const HWND hwnd = HwndOf(data);
  // Crossings caused by a grab starting or ending are skipped because the pointer has not moved
  // away. A window holding the capture keeps getting mouse messages, so it is not told that the
  // mouse left.
  if (event->mode == GDK_CROSSING_NORMAL && IsWindow(hwnd) && GetCapture() != hwnd) {
    PostMessageW(hwnd, WM_MOUSELEAVE, 0, 0);
  }
  return FALSE;
}

// Runs on the top-level window and redirects the key to the model's focus window. A key without a
// virtual key code returns FALSE and stays with GTK.
gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
  const HWND root = HwndOf(data);
  if (!InputAllowed(root))
    return TRUE;
  const int vk = VirtualKey(event->keyval);
  if (vk == 0)
    return FALSE;
  const bool down = event->type == GDK_KEY_PRESS;
  // Must be read before SetKeyDown changes it: a press of a key that is already down is an
  // auto-repeat, reported in bit 30 below.
  const bool was_down = IsKeyDown(vk);
  SetKeyDown(vk, down);
  // Windows keeps a general and a sided state for each modifier, so both are set. A key symbol
  // other than the left one counts as the right key.
  if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU) {
    SetKeyDown(vk == VK_SHIFT     ? (event->keyval == GDK_KEY_Shift_L ? VK_LSHIFT : VK_RSHIFT)
               : vk == VK_CONTROL ? (event->keyval == GDK_KEY_Control_L ? VK_LCONTROL : VK_RCONTROL)
                                  : (event->keyval == GDK_KEY_Alt_L ? VK_LMENU : VK_RMENU),
               down);
  }
  // When Alt itself is pressed, the event's state does not show it yet, so that press is
  // recognised by its key code. On its release the state still has Alt, so both become system key
  // messages.
  const bool alt = (event->state & GDK_MOD1_MASK) != 0 || (vk == VK_MENU && down);
  UINT message = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
  // The low word is a repeat count of 1 and bits 16 to 23 hold the scan code. X key codes lie 8
  // above the Linux ones: the A key has code 38, so the scan code is 30 and lparam is 0x001E0001.
  LPARAM lparam = 1 | (static_cast<LPARAM>((event->hardware_keycode - 8) & 0xFF) << 16);
  if (alt)
    lparam |= LPARAM{1} << 29;
  if (down && was_down)
    lparam |= LPARAM{1} << 30;
  // A release always reports the key as previously down (bit 30) and in transition (bit 31).
  if (!down)
    lparam |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
  HWND target = GetFocus();
  // The focus may be empty or lie in another top-level window; the key then goes to the window
  // that received it, not across to the other one.
  if (target == nullptr || (target != root && !IsChild(root, target)))
    target = root;
  PostMessageW(target, message, static_cast<WPARAM>(vk), lparam);
  return TRUE;
}

gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  const HWND hwnd = HwndOf(data);
  // A layout has an outer window and a bin window that holds its contents. Painting only for the
  // bin window keeps the contents from being drawn for both.
  if (!gtk_cairo_should_draw_window(cr, gtk_layout_get_bin_window(GTK_LAYOUT(widget)))) {
    return FALSE;
  }
  auto& model = WindowModel::Get();
  cairo_surface_t* layered = nullptr;
  BYTE alpha = 255;
  {
    // The lock ends with this block, before WM_PAINT runs the window's own code, which may come
    // back to the model.
    std::lock_guard lock(model.mutex());
    WindowData* window = model.Find(hwnd);
    if (window == nullptr)
      return FALSE;
    if (window->layered) {
      // The extra reference keeps the surface alive after the lock is released, even if the window
      // gets new layered content meanwhile; it is given back after painting.
      layered = cairo_surface_reference(window->layered.get());
      alpha = window->layered_alpha;
    } else {
      double x1 = 0;
      double y1 = 0;
      double x2 = 0;
      double y2 = 0;
      cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
      // The clip becomes the invalid rectangle, so the window repaints just what GTK asked for.
      // The cairo context belongs to this signal and is valid only until the handler returns,
      // which is why both fields are cleared after WM_PAINT.
      window->invalid = RECT{static_cast<LONG>(x1), static_cast<LONG>(y1), static_cast<LONG>(x2),
                             static_cast<LONG>(y2)};
      window->paint_context = cr;
    }
  }
  if (layered != nullptr) {
    cairo_save(cr);
    // SOURCE replaces the pixels together with their alpha instead of blending them over what is
    // there, so transparent parts of the layered surface stay transparent.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, layered, 0, 0);
    if (alpha == 255) {
      cairo_paint(cr);
    } else {
      cairo_paint_with_alpha(cr, alpha / 255.0);
    }
    cairo_restore(cr);
    cairo_surface_destroy(layered);
    return FALSE;
  }
  cairo_save(cr);
  SendMessageW(hwnd, WM_PAINT, 0, 0);
  cairo_restore(cr);
  std::lock_guard lock(model.mutex());
  // Looked up again because the WM_PAINT handler may have destroyed the window, leaving the
  // earlier pointer dangling.
  if (WindowData* window = model.Find(hwnd)) {
    window->paint_context = nullptr;
    window->invalid.reset();
  }
  return FALSE;
}

// --- Top-level window events ----------------------------------------------------------------

void ApplyConfigure(HWND hwnd, const RECT& rect) {
  MirrorEntry* entry = GtkMirror::Get().Find(hwnd);
  RECT current;
  // A rectangle the model already has ends here, which absorbs the echoes of the mirror's own
  // requests.
  if (entry == nullptr || !GetWindowRect(hwnd, &current) || EqualRect(&rect, &current))
    return;
  // While this is set, ApplyGeometry does not send the rectangle back to GTK. Without it each
  // configure event would cause a new request and another configure event.
  entry->from_display = true;
  SetPlacement(hwnd, rect);
  // SetPlacement can run window code that destroys the window, so the flag is cleared through a
  // fresh lookup and not through the old pointer.
  if (MirrorEntry* again = GtkMirror::Get().Find(hwnd))
    again->from_display = false;
}

gboolean OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  const HWND hwnd = HwndOf(data);
  MirrorEntry* entry = GtkMirror::Get().Find(hwnd);
  if (entry == nullptr)
    return FALSE;
  const RECT rect{event->x, event->y, event->x + event->width, event->y + event->height};
  // Configure events of our own earlier requests may still be on their way; a change within a
  // short while of a request only counts once it matches that request. Anything else is held,
  // and taken once the while is over if nothing newer came (the window manager placed the
  // window somewhere other than asked).
  if (Clock::now() - entry->last_request < kConfigureGrace &&
      !EqualRect(&rect, &entry->requested)) {
    // Only the newest differing rectangle is kept; an earlier one is overwritten.
    entry->held = rect;
    if (!entry->recheck_scheduled) {
      entry->recheck_scheduled = true;
      // With a request at 0 ms and a differing event at 100 ms, the timer fires at 500 ms and
      // applies the rectangle. If another request came at 300 ms, only 200 ms have passed by then,
      // so it waits for the next tick at 900 ms.
      g_timeout_add(
          static_cast<guint>(kConfigureGrace.count()),
          [](gpointer d) -> gboolean {
            // The timer carries the handle, not the entry, because the window may be gone when it
            // fires; the lookup then ends the timer.
            const HWND h = static_cast<HWND>(d);
            MirrorEntry* e = GtkMirror::Get().Find(h);
            if (e == nullptr)
              return G_SOURCE_REMOVE;
            if (Clock::now() - e->last_request < kConfigureGrace)
              return G_SOURCE_CONTINUE;  // a newer request: wait for its answer
            e->recheck_scheduled = false;
            if (const std::optional<RECT> held = std::exchange(e->held, std::nullopt))
              ApplyConfigure(h, *held);
            return G_SOURCE_REMOVE;
          },
          hwnd);
    }
    return FALSE;
  }
  // This event matches the request or came after the grace period, so it replaces whatever was
  // held; a timer still pending then finds nothing to apply.
  entry->held.reset();
  ApplyConfigure(hwnd, rect);
  return FALSE;
}

gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  const HWND hwnd = HwndOf(data);
  MirrorEntry* entry = GtkMirror::Get().Find(hwnd);
  if (entry == nullptr || (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) == 0)
    return FALSE;
  const bool iconified = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  // When the model started the change itself, both states already agree and no command is sent, so
  // a minimise from the program does not return as a second one.
  if (iconified != (IsIconic(hwnd) != FALSE)) {
    // A minimise or restore from the task bar reaches the window as the system command.
    SendMessageW(hwnd, WM_SYSCOMMAND, iconified ? SC_MINIMIZE : SC_RESTORE, 0);
  }
  return FALSE;
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  const HWND hwnd = HwndOf(data);
  if (IsWindow(hwnd) && IsWindowEnabled(hwnd))
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  return TRUE;  // the window decides; GTK never destroys it by itself
}

// The enabled, visible window that hwnd's modal chain ends in (hwnd itself when it is enabled).
HWND ModalTarget(HWND hwnd) {
  // Each round goes from a disabled window to the topmost visible window it owns. If the main
  // window and its dialog are both disabled and the dialog owns an enabled message box, two rounds
  // reach the message box. With no such window the result is null. The limit of 16 ends the walk
  // even if the ownership forms a loop.
  for (int depth = 0; depth < 16 && hwnd != nullptr && !IsWindowEnabled(hwnd); ++depth) {
    HWND next = nullptr;
    for (HWND w = GetTopWindow(nullptr); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
      if (GetWindow(w, GW_OWNER) == hwnd && IsWindowVisible(w) &&
          (GetWindowLongW(w, GWL_EXSTYLE) & static_cast<LONG>(WS_EX_NOACTIVATE)) == 0) {
        next = w;
        break;
      }
    }
    hwnd = next;
  }
  return hwnd;
}

gboolean OnFocusIn(GtkWidget*, GdkEventFocus*, gpointer data) {
  const HWND owner = HwndOf(data);
  // Activating a window that a modal window disabled brings the modal window up instead.
  const HWND hwnd = IsWindow(owner) ? ModalTarget(owner) : nullptr;
  if (hwnd == nullptr)
    return FALSE;
  if (hwnd != owner) {
    // from_display stays unset here, because GTK focused the owner and the modal window still has
    // to be presented.
    SetForegroundWindow(hwnd);
    return FALSE;
  }
  if (IsWindow(hwnd) && GetActiveWindow() != hwnd && IsWindowVisible(hwnd)) {
    // GTK has already focused this window. The flag stops the resulting activation and z-order
    // changes from presenting or raising it again. It is cleared through a new lookup because
    // Activate may run code that destroys the window.
    if (MirrorEntry* entry = GtkMirror::Get().Find(hwnd))
      entry->from_display = true;
    Activate(hwnd);
    if (MirrorEntry* entry = GtkMirror::Get().Find(hwnd))
      entry->from_display = false;
  }
  return FALSE;
}

}  // namespace

// Mouse events of a hosted widget go through the thread's mouse hooks first.
gboolean OnHostedMouse(GtkWidget*, GdkEvent* event, gpointer data) {
  const HWND hwnd = HwndOf(data);
  double x_root = 0;
  double y_root = 0;
  gdk_event_get_root_coords(event, &x_root, &y_root);
  SetLastPointer(POINT{static_cast<LONG>(x_root), static_cast<LONG>(y_root)});
  UINT message = 0;
  guint button = 0;
  gdk_event_get_button(event, &button);
  switch (gdk_event_get_event_type(event)) {
    case GDK_BUTTON_PRESS:
      message = button == 1 ? WM_LBUTTONDOWN : button == 3 ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
      break;
    case GDK_BUTTON_RELEASE:
      message = button == 1 ? WM_LBUTTONUP : button == 3 ? WM_RBUTTONUP : WM_MBUTTONUP;
      break;
    case GDK_MOTION_NOTIFY:
      message = WM_MOUSEMOVE;
      break;
    default:
      return FALSE;
  }
  MSG msg;
  msg.hwnd = hwnd;
  msg.message = message;
  msg.pt = POINT{static_cast<LONG>(x_root), static_cast<LONG>(y_root)};
  msg.time = TickCount();
  // When the hooks answer true, TRUE ends GTK's handling, so the hosted widget never sees the
  // event. Double clicks, scrolling and other event types were already let through above.
  return RunMouseHooks(GetCurrentThreadId(), msg) ? TRUE : FALSE;
}

// Every handler gets the handle as its data and looks the window up when it runs, so no pointer to
// an entry is stored in a signal.
void GtkMirror::ConnectInput(HWND hwnd, GtkWidget* area) {
  gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                  GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK |
                                  GDK_SMOOTH_SCROLL_MASK | GDK_ENTER_NOTIFY_MASK |
                                  GDK_LEAVE_NOTIFY_MASK | GDK_KEY_PRESS_MASK |
                                  GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK);
  g_signal_connect(area, "button-press-event", G_CALLBACK(OnButtonPress), hwnd);
  g_signal_connect(area, "button-release-event", G_CALLBACK(OnButtonRelease), hwnd);
  g_signal_connect(area, "motion-notify-event", G_CALLBACK(OnMotion), hwnd);
  g_signal_connect(area, "scroll-event", G_CALLBACK(OnScroll), hwnd);
  g_signal_connect(area, "enter-notify-event", G_CALLBACK(OnEnter), hwnd);
  g_signal_connect(area, "leave-notify-event", G_CALLBACK(OnLeave), hwnd);
  g_signal_connect(area, "draw", G_CALLBACK(OnDraw), hwnd);
}

// A top-level gets its own GtkWindow around the area; a child's area goes into the parent's
// layout, so the parent must have been mirrored first.
void GtkMirror::Create(HWND hwnd) {
  const Snapshot s = Read(hwnd);
  if (!s.exists)
    return;
  MirrorEntry entry;
  entry.area = gtk_layout_new(nullptr, nullptr);
  g_object_set_data(G_OBJECT(entry.area), "kelvo-hwnd", hwnd);
  gtk_widget_set_can_focus(entry.area, TRUE);
  ConnectInput(hwnd, entry.area);
  gtk_widget_show(entry.area);
  if (s.parent == nullptr) {
    entry.toplevel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // Holds a reference of our own, so the pointer stays valid after gtk_widget_destroy until
    // Forget or ApplyParent releases it.
    g_object_ref_sink(entry.toplevel);
    g_object_set_data(G_OBJECT(entry.toplevel), "kelvo-hwnd", hwnd);
    gtk_container_add(GTK_CONTAINER(entry.toplevel), entry.area);
    gtk_widget_add_events(entry.toplevel, GDK_STRUCTURE_MASK | GDK_FOCUS_CHANGE_MASK);
    g_signal_connect(entry.toplevel, "configure-event", G_CALLBACK(OnConfigure), hwnd);
    g_signal_connect(entry.toplevel, "window-state-event", G_CALLBACK(OnWindowState), hwnd);
    g_signal_connect(entry.toplevel, "delete-event", G_CALLBACK(OnDelete), hwnd);
    g_signal_connect(entry.toplevel, "focus-in-event", G_CALLBACK(OnFocusIn), hwnd);
    // Keys the focused GTK widget (an entry, a web view) leaves alone become key messages.
    g_signal_connect_after(entry.toplevel, "key-press-event", G_CALLBACK(OnKey), hwnd);
    g_signal_connect_after(entry.toplevel, "key-release-event", G_CALLBACK(OnKey), hwnd);
    gtk_window_set_default_size(GTK_WINDOW(entry.toplevel),
                                std::max<LONG>(1, s.rect.right - s.rect.left),
                                std::max<LONG>(1, s.rect.bottom - s.rect.top));
    gtk_window_move(GTK_WINDOW(entry.toplevel), s.rect.left, s.rect.top);
  } else if (MirrorEntry* parent = Find(s.parent)) {
    const Snapshot p = Read(s.parent);
    // A layout covers the parent's whole window rectangle, so the client offset is added: a child
    // at (10, 10) in a parent whose client area starts at (8, 31) goes to (18, 41).
    gtk_layout_put(GTK_LAYOUT(parent->area), entry.area, s.rect.left + p.client.left,
                   s.rect.top + p.client.top);
  }
  entries_[hwnd] = entry;
  // The calls below need the stored entry: PlaceHosted finds it through the map, and ApplyGeometry
  // records the request in it. Style comes before visibility because the visual and the type hint
  // are only set before the window is realised.
  MirrorEntry& stored = entries_[hwnd];
  ApplyStyle(hwnd, stored);
  ApplyGeometry(hwnd, stored);
  ApplyVisibility(hwnd, stored);
}

void GtkMirror::ApplyGeometry(HWND hwnd, MirrorEntry& entry) {
  const Snapshot s = Read(hwnd);
  // GTK needs a size of at least 1, while a window in the model may be empty.
  const int width = std::max<LONG>(1, s.rect.right - s.rect.left);
  const int height = std::max<LONG>(1, s.rect.bottom - s.rect.top);
  // A layout's surface is at least its scroll size (100 x 100 unless told otherwise).
  gtk_layout_set_size(GTK_LAYOUT(entry.area), static_cast<guint>(width),
                      static_cast<guint>(height));
  if (entry.toplevel != nullptr) {
    if (!entry.from_display) {
      // Recorded before GTK is asked, so that OnConfigure can tell the answer to this request from
      // the late answer to an earlier one.
      entry.requested = s.rect;
      entry.last_request = Clock::now();
      gtk_window_move(GTK_WINDOW(entry.toplevel), s.rect.left, s.rect.top);
      gtk_window_resize(GTK_WINDOW(entry.toplevel), width, height);
    }
  } else if (MirrorEntry* parent = Find(s.parent)) {
    const Snapshot p = Read(s.parent);
    gtk_layout_move(GTK_LAYOUT(parent->area), entry.area, s.rect.left + p.client.left,
                    s.rect.top + p.client.top);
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
  // A widget must leave its old container before gtk_layout_put accepts it; one that is already in
  // this layout is only moved.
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

void GtkMirror::ApplyVisibility(HWND hwnd, MirrorEntry& entry) {
  const Snapshot s = Read(hwnd);
  const bool visible = (s.style & WS_VISIBLE) != 0;
  // A top-level is shown or hidden through its GtkWindow, as its area has been visible since
  // Create. A child has only its area to switch.
  if (entry.toplevel != nullptr) {
    if (visible) {
      gtk_widget_show(entry.toplevel);
      if (s.minimized)
        gtk_window_iconify(GTK_WINDOW(entry.toplevel));
    } else {
      gtk_widget_hide(entry.toplevel);
    }
  } else {
    gtk_widget_set_visible(entry.area, visible);
  }
}

void GtkMirror::ApplyStyle(HWND hwnd, MirrorEntry& entry) {
  const Snapshot s = Read(hwnd);
  if (entry.toplevel == nullptr)
    return;
  GtkWindow* window = GTK_WINDOW(entry.toplevel);
  // WS_CAPTION consists of two bits, so both are compared: a window with only the border bit gets
  // no decoration.
  gtk_window_set_decorated(window, (s.style & WS_CAPTION) == WS_CAPTION);
  gtk_window_set_resizable(window, TRUE);
  // Tool windows and owned windows have no task-bar entry (unless they ask for one).
  const bool no_taskbar = (s.ex_style & WS_EX_TOOLWINDOW) != 0 ||
                          (s.owner != nullptr && (s.ex_style & WS_EX_APPWINDOW) == 0);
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
    gtk_widget_set_app_paintable(entry.toplevel, TRUE);
    gtk_widget_set_app_paintable(entry.area, TRUE);
  }
  if ((s.ex_style & WS_EX_TOOLWINDOW) != 0 && !gtk_widget_get_realized(entry.toplevel)) {
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_UTILITY);
  }
  // Layered alpha 0 to 255 maps to 0.0 to 1.0, so 128 gives about 0.5. Without WS_EX_LAYERED the
  // window is opaque, whatever alpha the model still holds.
  gtk_widget_set_opacity(entry.toplevel, (s.ex_style & WS_EX_LAYERED) != 0 ? s.alpha / 255.0 : 1.0);
  gtk_window_set_title(window, ToUtf8(s.text).c_str());
  MirrorEntry* owner = s.owner != nullptr ? Find(s.owner) : nullptr;
  // Owned windows stay above their owners.
  gtk_window_set_transient_for(window, owner != nullptr && owner->toplevel != nullptr
                                           ? GTK_WINDOW(owner->toplevel)
                                           : nullptr);
}

void GtkMirror::ApplyRegion(HWND hwnd, MirrorEntry& entry) {
  const Snapshot s = Read(hwnd);
  GtkWidget* target = entry.toplevel != nullptr ? entry.toplevel : entry.area;
  // Without a region the shape is removed, which makes the window rectangular again.
  if (!s.region) {
    gtk_widget_shape_combine_region(target, nullptr);
    return;
  }
  cairo_region_t* region = BuildRegion(*s.region);
  gtk_widget_shape_combine_region(target, region);
  cairo_region_destroy(region);
}

void GtkMirror::ApplyParent(HWND hwnd, MirrorEntry& entry) {
  const Snapshot s = Read(hwnd);
  if (entry.toplevel != nullptr) {
    if (s.parent == nullptr) {
      // The window is still top-level, so there is nothing to move; applying the style again
      // renews the link to its owner.
      ApplyStyle(hwnd, entry);
      return;
    }
    // A top-level became a child: its surface moves into the new parent.
    g_object_ref(entry.area);
    // The reference taken just before keeps the area alive while it has no container. Destroying
    // the window with the area still inside would destroy the area too.
    gtk_container_remove(GTK_CONTAINER(entry.toplevel), entry.area);
    gtk_widget_destroy(entry.toplevel);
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
      // The position is provisional; ApplyGeometry moves the area to its real place in the new
      // parent.
      gtk_layout_put(GTK_LAYOUT(parent->area), entry.area, 0, 0);
    }
    g_object_unref(entry.area);
    ApplyGeometry(hwnd, entry);
    ApplyVisibility(hwnd, entry);
  } else {
    // A child became a top-level: give it a window of its own.
    GtkWidget* area = entry.area;
    // entry refers to the element erased here, so the area pointer was copied out first and entry
    // is not used afterwards. Create then starts from an empty slot.
    entries_.erase(hwnd);
    gtk_widget_destroy(area);
    g_object_unref(area);
    Create(hwnd);
  }
}

void GtkMirror::Apply(HWND hwnd, Change change) {
  if (change == Change::kCreated) {
    // A repeated creation notice is ignored, so a window never gets two widget trees. Other
    // changes for a window without an entry do nothing.
    if (Find(hwnd) == nullptr)
      Create(hwnd);
    return;
  }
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
    case Change::kText:
      ApplyStyle(hwnd, *entry);
      break;
    case Change::kParent:
      ApplyParent(hwnd, *entry);
      break;
    case Change::kRegion:
      ApplyRegion(hwnd, *entry);
      break;
    case Change::kZOrder: {
      if (entry->toplevel != nullptr) {
        // Applied before raising, so the topmost hint and the owner link are current. A top-level
        // is raised only when no window precedes it and the change did not come from the display.
        ApplyStyle(hwnd, *entry);
        if (GdkWindow* w = gtk_widget_get_window(entry->toplevel);
            w != nullptr && !entry->from_display) {
          if (GetWindow(hwnd, GW_HWNDPREV) == nullptr)
            gdk_window_raise(w);
        }
      } else if (GdkWindow* w = gtk_widget_get_window(entry->area)) {
        // A child at the top of the order is raised and one at the bottom is lowered; one in
        // between keeps its place.
        if (GetWindow(hwnd, GW_HWNDPREV) == nullptr)
          gdk_window_raise(w);
        if (GetWindow(hwnd, GW_HWNDNEXT) == nullptr)
          gdk_window_lower(w);
      }
      break;
    }
    case Change::kActivate:
      if (entry->toplevel != nullptr && !entry->from_display && IsWindowVisible(hwnd)) {
        gtk_window_present(GTK_WINDOW(entry->toplevel));
      }
      break;
    case Change::kFocus:
      // An area that is not realised has no GDK window yet and is left alone, as is one that
      // already has the GTK focus.
      if (gtk_widget_get_realized(entry->area) && !gtk_widget_has_focus(entry->area)) {
        const Snapshot s = Read(hwnd);
        // A window hosting a widget hands the keyboard to it (a text entry, a web view).
        gtk_widget_grab_focus(s.hosted != nullptr ? s.hosted : entry->area);
      }
      break;
    case Change::kMinimize:
      if (entry->toplevel != nullptr)
        gtk_window_iconify(GTK_WINDOW(entry->toplevel));
      break;
    case Change::kRestore:
      if (entry->toplevel != nullptr)
        gtk_window_deiconify(GTK_WINDOW(entry->toplevel));
      break;
    case Change::kEnabled:
      break;  // input is filtered by the model's enabled state
    case Change::kInvalidate:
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
  // Copied and erased before any widget is destroyed, so handlers that GTK runs during the
  // destruction no longer find the entry.
  MirrorEntry entry = it->second;
  entries_.erase(it);
  if (pointer_area_ == entry.area)
    pointer_area_ = nullptr;
  if (entry.toplevel != nullptr) {
    gtk_widget_destroy(entry.toplevel);
    // Releases the reference from Create. A child's area has no such reference; destroying it
    // removes it from the parent's layout.
    g_object_unref(entry.toplevel);
  } else {
    gtk_widget_destroy(entry.area);
  }
}

void GtkMirror::SetCursorFor(UINT_PTR id) {
  // Zero means "apply the current cursor again"; any other value is remembered for later calls.
  if (id != 0)
    cursor_ = id;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr)
    return;
  GdkCursor* cursor = gdk_cursor_new_from_name(display, CursorName(cursor_));
  for (auto& [hwnd, entry] : entries_) {
    // Areas that are not realised have no window to set a cursor on; they pick up the remembered
    // one when the pointer next enters an area.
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

void EnsureDisplay() {
  // GTK is used on the main thread alone, so a call from another thread returns without marking
  // the start as done.
  if (g_started || g_display_disabled || !IsMainThread())
    return;
  g_started = true;
  // An existing default display means GDK is already running in this process, so the
  // initialisation is skipped and only the screens and the mirror are set up.
  if (gdk_display_get_default() == nullptr) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
      return;
    // Has to come before gtk_init_check, which opens the display with the allowed backends. The
    // mirror needs X11 because it places windows at absolute screen positions.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr))
      return;
  }
  RefreshScreens();
  GdkScreen* screen = gdk_screen_get_default();
  g_signal_connect(screen, "size-changed",
                   G_CALLBACK(+[](GdkScreen*, gpointer) { RefreshScreens(); }), nullptr);
  g_signal_connect(screen, "monitors-changed",
                   G_CALLBACK(+[](GdkScreen*, gpointer) { RefreshScreens(); }), nullptr);
  // Registered last, after the screen data is filled in. When an early return above is taken, no
  // mirror is set and the default monitor stays in effect.
  SetDisplayMirror(&GtkMirror::Get(), GetCurrentThreadId());
}

}  // namespace kelvo::win
