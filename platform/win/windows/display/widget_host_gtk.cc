// The widget host, stock cursors and the display switches.

#include <gtk/gtk.h>
#include <unistd.h>

#include "platform/win/windows/display/internal/display_mirror_gtk.h"
#include "platform/win/windows/display/internal/input_map_gtk.h"
#include "platform/win/windows/display/paint_gtk.h"
#include "platform/win/windows/display/widget_host_gtk.h"

namespace kelvo::win {

bool g_display_disabled = false;

bool IsMainThread() {
  // On Linux the main thread's id equals the process id, so no thread has to be recorded at
  // startup.
  return GetCurrentThreadId() == static_cast<DWORD>(getpid());
}

}  // namespace kelvo::win

using kelvo::win::GtkMirror;
using kelvo::win::MirrorEntry;

bool HasWindowDisplay() {
  return kelvo::win::GetDisplayMirror() != nullptr;
}

void DisableWindowDisplay() {
  kelvo::win::g_display_disabled = true;
}

bool IsCompositedDisplay() {
  GdkScreen* screen = gdk_screen_get_default();
  // Both conditions matter: an RGBA visual without a compositor has nothing to blend the alpha. A
  // null screen means no display is open.
  return screen != nullptr && gdk_screen_is_composited(screen) &&
         gdk_screen_get_rgba_visual(screen) != nullptr;
}

BOOL AttachWidgetToWindow(HWND hwnd, GtkWidget* widget) {
  if (widget == nullptr)
    return FALSE;
  // Removes any earlier widget first, so its mouse handlers and its place in the container go
  // before the new one is stored.
  DetachWidgetFromWindow(hwnd);
  {
    auto& model = kelvo::win::WindowModel::Get();
    std::lock_guard lock(model.mutex());
    kelvo::win::WindowData* window = model.Find(hwnd);
    if (window == nullptr)
      return FALSE;
    // A new GTK widget has a floating reference; sinking it makes the window the owner. For a bad
    // window the function returns before this, and the widget's reference is untouched.
    window->hosted.reset(g_object_ref_sink(widget));
  }
  gtk_widget_add_events(widget,
                        GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
  // hwnd is the handlers' user data, and DetachWidgetFromWindow must pass the same value to find
  // and disconnect them.
  for (const char* signal : {"button-press-event", "button-release-event", "motion-notify-event"}) {
    g_signal_connect(widget, signal, G_CALLBACK(kelvo::win::OnHostedMouse), hwnd);
  }
  if (HasWindowDisplay())
    GtkMirror::Get().PlaceHosted(hwnd);
  return TRUE;
}

BOOL DetachWidgetFromWindow(HWND hwnd) {
  kelvo::win::ObjectPtr widget;
  {
    auto& model = kelvo::win::WindowModel::Get();
    std::lock_guard lock(model.mutex());
    kelvo::win::WindowData* window = model.Find(hwnd);
    if (window == nullptr || !window->hosted)
      return FALSE;
    // Moving the reference into the local keeps the widget alive through the calls below, and it
    // is dropped only on return, when the model lock is already released.
    widget = std::move(window->hosted);
  }
  auto* w = static_cast<GtkWidget*>(widget.get());
  g_signal_handlers_disconnect_by_func(w, reinterpret_cast<gpointer>(kelvo::win::OnHostedMouse),
                                       hwnd);
  if (GtkWidget* parent = gtk_widget_get_parent(w))
    gtk_container_remove(GTK_CONTAINER(parent), w);
  return TRUE;
}

// The pointer is borrowed: no reference is added for the caller, so detaching the widget may end
// its life.
GtkWidget* GetAttachedWidget(HWND hwnd) {
  auto& model = kelvo::win::WindowModel::Get();
  std::lock_guard lock(model.mutex());
  const kelvo::win::WindowData* window = model.Find(hwnd);
  return window != nullptr ? static_cast<GtkWidget*>(window->hosted.get()) : nullptr;
}

GtkWidget* GetWindowWidget(HWND hwnd) {
  if (!HasWindowDisplay())
    return nullptr;
  MirrorEntry* entry = GtkMirror::Get().Find(hwnd);
  if (entry == nullptr)
    return nullptr;
  // Top-level windows have a GtkWindow around their surface; child windows have only the surface.
  return entry->toplevel != nullptr ? entry->toplevel : entry->area;
}

GdkWindow* GetWindowGdkWindow(HWND hwnd) {
  if (!HasWindowDisplay())
    return nullptr;
  MirrorEntry* entry = GtkMirror::Get().Find(hwnd);
  if (entry == nullptr)
    return nullptr;
  if (entry->toplevel != nullptr)
    return gtk_widget_get_window(entry->toplevel);
  // A GtkLayout draws and holds its children on its bin window, which exists only once the layout
  // is realised.
  return gtk_widget_get_realized(entry->area) ? gtk_layout_get_bin_window(GTK_LAYOUT(entry->area))
                                              : nullptr;
}

// Climbs from the widget to the nearest ancestor tagged with a handle. The search ends there even
// if that window is gone, giving null rather than an outer window.
HWND WindowFromWidget(GtkWidget* widget) {
  for (GtkWidget* w = widget; w != nullptr; w = gtk_widget_get_parent(w)) {
    if (gpointer data = g_object_get_data(G_OBJECT(w), "kelvo-hwnd")) {
      const HWND hwnd = static_cast<HWND>(data);
      return IsWindow(hwnd) ? hwnd : nullptr;
    }
  }
  return nullptr;
}

// The name is a stock id stored in the pointer, not a string to read, and the handle returned is
// that same id. Ids outside the arrow-to-hand range give null.
HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name) {
  const auto id = reinterpret_cast<UINT_PTR>(name);
  if (id < IDC_ARROW_ID || id > IDC_HAND_ID)
    return nullptr;
  return reinterpret_cast<HCURSOR>(id);
}

HCURSOR SetCursor(HCURSOR cursor) {
  // The current cursor is remembered even when headless or off the main thread, so the returned
  // previous value is right although nothing is shown.
  static HCURSOR current = reinterpret_cast<HCURSOR>(IDC_ARROW_ID);
  const HCURSOR previous = current;
  current = cursor;
  if (HasWindowDisplay() && kelvo::win::IsMainThread()) {
    // A null cursor is displayed as the arrow, but null is what the next call returns as previous.
    GtkMirror::Get().SetCursorFor(cursor != nullptr ? reinterpret_cast<UINT_PTR>(cursor)
                                                    : IDC_ARROW_ID);
  }
  return previous;
}
