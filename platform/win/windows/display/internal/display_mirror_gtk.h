// The GTK side of the display mirror, shared by the mirror, the input handlers and the widget
// host. Display (main) thread only.
#pragma once

// Internal to platform/win: only its own libraries (and its white-box tests) define this.
#ifndef KELVO_WIN_INTERNAL
#error "internal header of platform/win; include the concern's public header instead"
#endif

#include <gtk/gtk.h>

#include <chrono>
#include <map>
#include <optional>

#include "platform/win/windows/internal/window_model.h"

namespace kelvo::win {

using Clock = std::chrono::steady_clock;

bool IsMainThread();
// Set by DisableWindowDisplay before the first window.
extern bool g_display_disabled;

struct MirrorEntry {
  GtkWidget* toplevel = nullptr;  // GtkWindow of a top-level window (we hold a reference)
  GtkWidget* area = nullptr;      // GtkLayout: the window's surface
  Clock::time_point last_request{};
  RECT requested;
  bool from_display = false;  // applying a change the display made: no echo
  std::optional<RECT> held;   // a configure that came during the grace after a request
  bool recheck_scheduled = false;
  bool input_shaped = false;  // the input shape follows a layered window's image
  // The layer's own latest iconify (true) or deiconify (false) request to the window manager.
  bool requested_iconic = false;
  Clock::time_point last_state_request{};
  GdkWindowState held_state{};  // state changes that came during the grace after a request
  bool state_recheck_scheduled = false;
};

class GtkMirror final : public DisplayMirror {
 public:
  static GtkMirror& Get() {
    static GtkMirror mirror;
    return mirror;
  }

  void Apply(HWND hwnd, Change change) override;
  void Forget(HWND hwnd) override;

  MirrorEntry* Find(HWND hwnd) {
    const auto it = entries_.find(hwnd);
    return it == entries_.end() ? nullptr : &it->second;
  }

  void SetCursorFor(UINT_PTR id);
  void PlaceHosted(HWND hwnd);

 private:
  void Create(HWND hwnd);
  void ApplyGeometry(HWND hwnd, MirrorEntry& entry);
  void ApplyVisibility(HWND hwnd, MirrorEntry& entry);
  void ApplyStyle(HWND hwnd, MirrorEntry& entry);
  void ApplyRegion(HWND hwnd, MirrorEntry& entry);
  void ApplyInputShape(HWND hwnd, MirrorEntry& entry);
  void ApplyParent(HWND hwnd, MirrorEntry& entry);
  void ApplyIcon(HWND hwnd, MirrorEntry& entry);

  std::map<HWND, MirrorEntry> entries_;
  GtkWidget* pointer_area_ = nullptr;  // the surface under the pointer (for SetCursor)
  UINT_PTR cursor_ = IDC_ARROW_ID;
};

// How long after a geometry request configure events of earlier requests may still arrive.
inline constexpr auto kConfigureGrace = std::chrono::milliseconds(400);

// Connects a window surface's input and drawing, and a top-level's window-manager events, to
// the handlers that turn them into window messages.
void ConnectSurfaceEvents(HWND hwnd, GtkWidget* area);
void ConnectToplevelEvents(HWND hwnd, GtkWidget* toplevel);

// Mouse events of a hosted widget, passed through the thread's mouse hooks first.
gboolean OnHostedMouse(GtkWidget* widget, GdkEvent* event, gpointer data);

}  // namespace kelvo::win
