// The GTK side of the display mirror, shared by the mirror, the input handlers and the widget
// host. Display (main) thread only.
#pragma once

// Internal to platform/win: only its own libraries (and its white-box tests) define this.
#ifndef KELVO_WIN_INTERNAL
#error "internal header of platform/win; include the concern's public header instead"
#endif

#include <gtk/gtk.h>

#include <chrono>
#include <cstddef>
#include <deque>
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
  // The layer's own geometry requests the display has not answered yet, oldest first.
  std::deque<RECT> pending_requests;
  Clock::time_point last_configure{};
  std::optional<RECT> shown;  // where the latest configure event put the window
  bool from_display = false;  // applying a change the display made: no echo
  // A configure that matched none of the pending requests: a step on the way to one of them,
  // or the window manager's own answer to the latest.
  std::optional<RECT> held;
  bool recheck_scheduled = false;
  bool request_repeated = false;  // the latest request was sent once more, past GTK
  bool input_shaped = false;      // the input shape follows a layered window's image
  // The layer's own latest iconify (true) or deiconify (false) request to the window manager.
  bool requested_iconic = false;
  Clock::time_point last_state_request{};
  GdkWindowState held_state{};  // state changes that came during the grace after a request
  bool state_recheck_scheduled = false;
  bool full_screen = false;  // what the window manager was last told of the full screen
};

// Tells the window manager of a top-level's full screen when it differs from what it was told.
void ApplyFullScreen(bool full_screen, MirrorEntry& entry);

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

// How long after a state request answers to earlier requests may still arrive; and how long a
// window's configure events must be quiet before one that matched no request of its own is
// taken as the window manager's placement.
inline constexpr auto kConfigureGrace = std::chrono::milliseconds(400);
// More unanswered geometry requests than this and the oldest is given up (a window manager
// that leaves some unanswered must not grow the list without end).
inline constexpr std::size_t kMaxPendingRequests = 32;

// Connects a window surface's input and drawing, and a top-level's window-manager events, to
// the handlers that turn them into window messages.
void ConnectSurfaceEvents(HWND hwnd, GtkWidget* area);
void ConnectToplevelEvents(HWND hwnd, GtkWidget* toplevel);

// Mouse events of a hosted widget, passed through the thread's mouse hooks first.
gboolean OnHostedMouse(GtkWidget* widget, GdkEvent* event, gpointer data);

}  // namespace kelvo::win
