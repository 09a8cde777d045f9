// Input and top-level events of the display mirror: GTK events turned into window messages.

#include <gtk/gtk.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

#include "platform/win/windows/display/internal/display_mirror_gtk.h"
#include "platform/win/windows/display/internal/input_map_gtk.h"
#include "platform/win/windows/internal/screen_info.h"
#include "platform/win/windows/internal/thread_queue.h"
#include "platform/win/windows/internal/window_ops.h"

namespace kelvo::win {
namespace {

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

bool InputAllowed(HWND hwnd) {
  if (!IsWindow(hwnd))
    return false;
  const HWND root = GetAncestor(hwnd, GA_ROOT);
  return IsWindowEnabled(root) && IsWindowEnabled(hwnd);
}

// --- Input --------------------------------------------------------------------------------

POINT ScreenFromEvent(HWND hwnd, double x, double y) {
  // Event coordinates are relative to the window's surface (its window rectangle); the model
  // turns them into screen coordinates, so handlers compare them with GetWindowRect.
  RECT rect;
  GetWindowRect(hwnd, &rect);
  return POINT{rect.left + static_cast<LONG>(x), rect.top + static_cast<LONG>(y)};
}

void PostMouse(HWND target, UINT message, WPARAM keys, POINT screen) {
  POINT client = screen;
  ScreenToClient(target, &client);
  PostMessageW(target, message, keys, PackPoint(client.x, client.y));
}

int ButtonKey(guint button) {
  return button == 1 ? VK_LBUTTON : button == 3 ? VK_RBUTTON : VK_MBUTTON;
}

gboolean OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  const HWND hwnd = HwndOf(data);
  if (event->type == GDK_BUTTON_PRESS)
    SetKeyDown(ButtonKey(event->button), true);
  if (!InputAllowed(hwnd))
    return TRUE;
  const POINT screen = ScreenFromEvent(hwnd, event->x, event->y);
  SetLastPointer(POINT{static_cast<LONG>(event->x_root), static_cast<LONG>(event->y_root)});
  const HWND capture = GetCapture();
  const HWND target = capture != nullptr ? capture : hwnd;
  const HWND root = GetAncestor(hwnd, GA_ROOT);
  if ((GetWindowLongW(root, GWL_EXSTYLE) & WS_EX_NOACTIVATE) == 0 && GetActiveWindow() != root) {
    Activate(root);
  }
  if (gtk_widget_get_can_focus(widget) && !gtk_widget_has_focus(widget)) {
    gtk_widget_grab_focus(widget);
  }
  if (event->type == GDK_BUTTON_PRESS && capture == nullptr) {
    const LRESULT hit = SendMessageW(hwnd, WM_NCHITTEST, 0, PackPoint(screen.x, screen.y));
    MirrorEntry* top = GtkMirror::Get().Find(root);
    GdkWindowEdge edge;
    if (hit == HTCAPTION && event->button == 1 && top != nullptr && top->toplevel != nullptr) {
      top->pending_requests.clear();  // the user places the window from here on
      gtk_window_begin_move_drag(GTK_WINDOW(top->toplevel), static_cast<gint>(event->button),
                                 static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                                 event->time);
      return TRUE;
    }
    if (event->button == 1 && ResizeEdge(hit, &edge) && top != nullptr &&
        top->toplevel != nullptr && !IsZoomed(root)) {
      top->pending_requests.clear();
      // The window's tracking sizes bound the resize, as on Windows.
      const MINMAXINFO info = QueryMinMax(root);
      GdkGeometry geometry{};
      geometry.min_width = std::max<LONG>(1, info.ptMinTrackSize.x);
      geometry.min_height = std::max<LONG>(1, info.ptMinTrackSize.y);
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
    if (hit == HTNOWHERE || hit == HTTRANSPARENT)
      return FALSE;
    if (hit != HTCLIENT) {
      const UINT nc = event->button == 1 ? WM_NCLBUTTONDOWN : WM_NCRBUTTONDOWN;
      PostMessageW(hwnd, nc, static_cast<WPARAM>(hit), PackPoint(screen.x, screen.y));
      return TRUE;
    }
  }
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
    return TRUE;
  }
  PostMouse(target, message, keys, screen);
  return TRUE;
}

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
  if (capture == nullptr && (event->state & (GDK_BUTTON1_MASK | GDK_BUTTON3_MASK)) == 0) {
    // Border cursors for frameless windows come from their hit test, as on Windows.
    const LRESULT hit = SendMessageW(hwnd, WM_NCHITTEST, 0, PackPoint(screen.x, screen.y));
    if (const UINT_PTR cursor = CursorForHit(hit); cursor != 0) {
      GdkCursor* c = gdk_cursor_new_from_name(gtk_widget_get_display(widget), CursorName(cursor));
      gdk_window_set_cursor(gtk_widget_get_window(widget), c);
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

gboolean OnScroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
  const HWND hwnd = HwndOf(data);
  if (!InputAllowed(hwnd))
    return TRUE;
  int delta = 0;
  if (event->direction == GDK_SCROLL_UP)
    delta = WHEEL_DELTA;
  if (event->direction == GDK_SCROLL_DOWN)
    delta = -WHEEL_DELTA;
  if (event->direction == GDK_SCROLL_SMOOTH)
    delta = static_cast<int>(-event->delta_y * WHEEL_DELTA);
  if (delta == 0)
    return TRUE;
  const POINT screen = ScreenFromEvent(hwnd, event->x, event->y);
  PostMessageW(hwnd, WM_MOUSEWHEEL,
               MAKEWPARAM(static_cast<WORD>(MouseKeys(event->state)),
                          static_cast<WORD>(static_cast<std::int16_t>(delta))),
               PackPoint(screen.x, screen.y));
  return TRUE;
}

gboolean OnEnter(GtkWidget*, GdkEventCrossing*, gpointer) {
  GtkMirror::Get().SetCursorFor(0);
  return FALSE;
}

gboolean OnLeave(GtkWidget*, GdkEventCrossing* event, gpointer data) {
  const HWND hwnd = HwndOf(data);
  if (event->mode == GDK_CROSSING_NORMAL && IsWindow(hwnd) && GetCapture() != hwnd) {
    PostMessageW(hwnd, WM_MOUSELEAVE, 0, 0);
  }
  return FALSE;
}

gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
  const HWND root = HwndOf(data);
  if (!InputAllowed(root))
    return TRUE;
  const int vk = VirtualKey(event->keyval);
  if (vk == 0)
    return FALSE;
  const bool down = event->type == GDK_KEY_PRESS;
  const bool was_down = IsKeyDown(vk);
  SetKeyDown(vk, down);
  if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU) {
    SetKeyDown(vk == VK_SHIFT     ? (event->keyval == GDK_KEY_Shift_L ? VK_LSHIFT : VK_RSHIFT)
               : vk == VK_CONTROL ? (event->keyval == GDK_KEY_Control_L ? VK_LCONTROL : VK_RCONTROL)
                                  : (event->keyval == GDK_KEY_Alt_L ? VK_LMENU : VK_RMENU),
               down);
  }
  const bool alt = (event->state & GDK_MOD1_MASK) != 0 || (vk == VK_MENU && down);
  UINT message = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
  LPARAM lparam = 1 | (static_cast<LPARAM>((event->hardware_keycode - 8) & 0xFF) << 16);
  if (alt)
    lparam |= LPARAM{1} << 29;
  if (down && was_down)
    lparam |= LPARAM{1} << 30;
  if (!down)
    lparam |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
  HWND target = GetFocus();
  if (target == nullptr || (target != root && !IsChild(root, target)))
    target = root;
  PostMessageW(target, message, static_cast<WPARAM>(vk), lparam);
  return TRUE;
}

gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  const HWND hwnd = HwndOf(data);
  if (!gtk_cairo_should_draw_window(cr, gtk_layout_get_bin_window(GTK_LAYOUT(widget)))) {
    return FALSE;
  }
  auto& model = WindowModel::Get();
  cairo_surface_t* layered = nullptr;
  BYTE alpha = 255;
  {
    std::lock_guard lock(model.mutex());
    WindowData* window = model.Find(hwnd);
    if (window == nullptr)
      return FALSE;
    if (window->layered) {
      layered = cairo_surface_reference(window->layered.get());
      alpha = window->layered_alpha;
    } else {
      double x1 = 0;
      double y1 = 0;
      double x2 = 0;
      double y2 = 0;
      cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
      window->invalid = RECT{static_cast<LONG>(x1), static_cast<LONG>(y1), static_cast<LONG>(x2),
                             static_cast<LONG>(y2)};
      window->paint_context = cr;
    }
  }
  if (layered != nullptr) {
    cairo_save(cr);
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
  if (entry == nullptr || !GetWindowRect(hwnd, &current) || EqualRect(&rect, &current))
    return;
  entry->from_display = true;
  SetPlacement(hwnd, rect);
  if (MirrorEntry* again = GtkMirror::Get().Find(hwnd))
    again->from_display = false;
}

// Takes a held configure once the window's configure events have been quiet for a while and
// nothing is left in the queue: the window manager settled the latest request somewhere else than
// asked (kept it on screen, left room for its frame). Only this needs a time: a window manager
// does not say that it changed a request, and it may also never answer one.
gboolean RecheckHeldConfigure(gpointer data) {
  const HWND hwnd = HwndOf(data);
  MirrorEntry* entry = GtkMirror::Get().Find(hwnd);
  if (entry == nullptr)
    return G_SOURCE_REMOVE;
  if (!entry->held) {
    entry->recheck_scheduled = false;
    return G_SOURCE_REMOVE;
  }
  if (Clock::now() - entry->last_configure < kConfigureGrace)
    return G_SOURCE_CONTINUE;
  // On a loaded machine the timer can come due while answers already sit in the queue: they go
  // first. The round trip brings in whatever the X server has for us.
  if (entry->toplevel != nullptr)
    gdk_display_sync(gtk_widget_get_display(entry->toplevel));
  if (gdk_events_pending())
    return G_SOURCE_CONTINUE;
  if (!entry->request_repeated && !entry->pending_requests.empty() && entry->toplevel != nullptr) {
    // GTK drops a resize it takes for one it already sent, and a window manager may pass a
    // request over while it is busy: ask once more, straight at the window. A window manager
    // that wants the window elsewhere answers this one the same way again.
    if (GdkWindow* window = gtk_widget_get_window(entry->toplevel)) {
      const RECT latest = entry->pending_requests.back();
      entry->pending_requests.assign(1, latest);
      entry->request_repeated = true;
      entry->last_configure = Clock::now();
      gdk_window_move_resize(window, latest.left, latest.top,
                             std::max<LONG>(1, latest.right - latest.left),
                             std::max<LONG>(1, latest.bottom - latest.top));
      return G_SOURCE_CONTINUE;
    }
  }
  entry->recheck_scheduled = false;
  entry->request_repeated = false;
  entry->pending_requests.clear();
  if (const std::optional<RECT> held = std::exchange(entry->held, std::nullopt))
    ApplyConfigure(hwnd, *held);
  return G_SOURCE_REMOVE;
}

gboolean OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  const HWND hwnd = HwndOf(data);
  MirrorEntry* entry = GtkMirror::Get().Find(hwnd);
  if (entry == nullptr)
    return FALSE;
  const RECT rect{event->x, event->y, event->x + event->width, event->y + event->height};
  entry->last_configure = Clock::now();
  entry->shown = rect;
  auto& pending = entry->pending_requests;
  const auto answered = std::find_if(pending.begin(), pending.end(),
                                     [&](const RECT& r) { return EqualRect(&r, &rect) != FALSE; });
  if (answered != pending.end()) {
    // The answer to one of our own requests; those before it are answered too (or were passed
    // over). However late it comes, it must not undo a newer request still on its way.
    const bool newest = std::next(answered) == pending.end();
    pending.erase(pending.begin(), std::next(answered));
    if (!newest)
      return FALSE;
    entry->held.reset();
    entry->request_repeated = false;
    ApplyConfigure(hwnd, rect);
    return FALSE;
  }
  if (!pending.empty()) {
    // Requests of ours are on their way, and this is none of them: a step towards one (GTK moves
    // a window at once and resizes it later; GDK gives an old size with the current position) or
    // the window manager's version of one. Which it was shows only once the answers stop coming.
    entry->held = rect;
    if (!entry->recheck_scheduled) {
      entry->recheck_scheduled = true;
      g_timeout_add(static_cast<guint>(kConfigureGrace.count()), RecheckHeldConfigure, hwnd);
    }
    return FALSE;
  }
  // Nothing of ours outstanding: the window manager or the user placed the window.
  entry->held.reset();
  ApplyConfigure(hwnd, rect);
  return FALSE;
}

// Brings the model up to the window manager's minimised and maximised state (only the parts in
// `which`), as the system commands Windows would have sent. The layer never asks the window
// manager to maximise, so a maximised state seen here always comes from outside; its own
// iconify and deiconify requests come back as states the model already has.
void FeedWindowState(HWND hwnd, GdkWindowState which) {
  MirrorEntry* entry = GtkMirror::Get().Find(hwnd);
  if (entry == nullptr || entry->toplevel == nullptr || !IsWindow(hwnd))
    return;
  GdkWindow* window = gtk_widget_get_window(entry->toplevel);
  if (window == nullptr)
    return;
  const GdkWindowState state = gdk_window_get_state(window);
  if ((state & GDK_WINDOW_STATE_WITHDRAWN) != 0)
    return;  // hidden by the layer: nothing the user did
  const bool iconified = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  const bool maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  if ((which & GDK_WINDOW_STATE_ICONIFIED) != 0 && iconified != (IsIconic(hwnd) != FALSE)) {
    // A window restored from the task bar while the window manager still has it maximised
    // comes back maximised.
    const WPARAM command = iconified ? SC_MINIMIZE : maximized ? SC_MAXIMIZE : SC_RESTORE;
    SendMessageW(hwnd, WM_SYSCOMMAND, command, 0);
    return;
  }
  if ((which & GDK_WINDOW_STATE_MAXIMIZED) != 0 && !iconified && !IsIconic(hwnd) &&
      maximized != (IsZoomed(hwnd) != FALSE)) {
    SendMessageW(hwnd, WM_SYSCOMMAND, maximized ? SC_MAXIMIZE : SC_RESTORE, 0);
  }
}

gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  const HWND hwnd = HwndOf(data);
  MirrorEntry* entry = GtkMirror::Get().Find(hwnd);
  const auto which = static_cast<GdkWindowState>(
      event->changed_mask & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_MAXIMIZED));
  if (entry == nullptr || which == 0)
    return FALSE;
  const bool iconified = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  // The answer to an earlier iconify or deiconify request may still arrive after a newer one:
  // an iconic state against the latest request counts only if it is still there once the
  // window manager had time to answer that request.
  if ((which & GDK_WINDOW_STATE_ICONIFIED) != 0 &&
      Clock::now() - entry->last_state_request < kConfigureGrace &&
      iconified != entry->requested_iconic) {
    entry->held_state = static_cast<GdkWindowState>(entry->held_state | which);
    if (!entry->state_recheck_scheduled) {
      entry->state_recheck_scheduled = true;
      g_timeout_add(
          static_cast<guint>(kConfigureGrace.count()),
          [](gpointer d) -> gboolean {
            const HWND h = static_cast<HWND>(d);
            MirrorEntry* e = GtkMirror::Get().Find(h);
            if (e == nullptr)
              return G_SOURCE_REMOVE;
            if (Clock::now() - e->last_state_request < kConfigureGrace)
              return G_SOURCE_CONTINUE;
            e->state_recheck_scheduled = false;
            FeedWindowState(h, std::exchange(e->held_state, GdkWindowState{}));
            return G_SOURCE_REMOVE;
          },
          hwnd);
    }
    return FALSE;
  }
  FeedWindowState(hwnd, which);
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
    SetForegroundWindow(hwnd);
    return FALSE;
  }
  if (IsWindow(hwnd) && GetActiveWindow() != hwnd && IsWindowVisible(hwnd)) {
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
  return RunMouseHooks(GetCurrentThreadId(), msg) ? TRUE : FALSE;
}

void ConnectSurfaceEvents(HWND hwnd, GtkWidget* area) {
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

void ConnectToplevelEvents(HWND hwnd, GtkWidget* toplevel) {
  gtk_widget_add_events(toplevel, GDK_STRUCTURE_MASK | GDK_FOCUS_CHANGE_MASK);
  g_signal_connect(toplevel, "configure-event", G_CALLBACK(OnConfigure), hwnd);
  g_signal_connect(toplevel, "window-state-event", G_CALLBACK(OnWindowState), hwnd);
  g_signal_connect(toplevel, "delete-event", G_CALLBACK(OnDelete), hwnd);
  g_signal_connect(toplevel, "focus-in-event", G_CALLBACK(OnFocusIn), hwnd);
  // Keys the focused GTK widget (an entry, a web view) leaves alone become key messages.
  g_signal_connect_after(toplevel, "key-press-event", G_CALLBACK(OnKey), hwnd);
  g_signal_connect_after(toplevel, "key-release-event", G_CALLBACK(OnKey), hwnd);
}

}  // namespace kelvo::win
