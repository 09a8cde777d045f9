// The model of every window: the authoritative state that all window queries answer from.
//
// One process-wide table guarded by one recursive mutex. Window procedures are never called with
// the mutex held: callers copy what they need (WindowProcOf), unlock, then call. Child windows
// keep their rectangle relative to the parent's client area, top-level windows in screen
// coordinates; the client rectangle is kept in window coordinates (0,0 = window's top-left).
#pragma once

// Internal to platform/win: only its own libraries (and its white-box tests) define this.
#ifndef KELVO_WIN_INTERNAL
#error "internal header of platform/win; include the concern's public header instead"
#endif

#include <cairo.h>
#include <glib-object.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/windows/winuser.h"

namespace kelvo::win {

// A region: a rectangle, optionally with rounded corners (ellipse width and height).
struct RegionShape {
  RECT box;
  int ellipse_width = 0;
  int ellipse_height = 0;
  bool Contains(int x, int y) const;
};

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using ObjectPtr = std::unique_ptr<void, ObjectUnref>;

struct WindowClassData {
  std::u16string name;
  WNDPROC proc = nullptr;
  UINT style = 0;
  HINSTANCE instance = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  HICON icon = nullptr;
  int wnd_extra = 0;
  ATOM atom = 0;
};

struct WindowData {
  HWND hwnd = nullptr;
  std::u16string class_name;
  UINT class_style = 0;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD ex_style = 0;
  HWND parent = nullptr;  // WS_CHILD windows only
  HWND owner = nullptr;   // top-level windows only
  std::u16string text;
  RECT rect;    // child: parent-client coordinates; top-level: screen coordinates
  RECT client;  // client area in window coordinates
  RECT normal;  // placement to restore to after minimise or maximise
  bool minimized = false;
  bool maximized = false;          // never together with minimized
  bool restore_maximized = false;  // minimised from maximised: a restore maximises again
  bool hidden_with_owner = false;  // hidden because its owner was minimised; shown on restore
  bool full_screen = false;        // top-level marked full screen for the desktop
  LONG_PTR user_data = 0;
  LONG_PTR id = 0;
  HINSTANCE instance = nullptr;
  HCURSOR cursor = nullptr;
  HICON icon_big = nullptr;  // WM_SETICON; shown by the desktop for the window
  HICON icon_small = nullptr;
  std::vector<LONG_PTR> extra;
  DWORD thread_id = 0;
  bool destroying = false;
  std::vector<HWND> children;  // z-order, top first
  std::optional<RegionShape> region;
  // Painting.
  std::optional<RECT> invalid;  // client coordinates
  bool erase_pending = false;
  SurfacePtr backing;  // headless drawing surface (client size)
  SurfacePtr layered;  // the image of a layered window (UpdateLayeredWindow), flushed
  BYTE layered_alpha = 255;
  cairo_t* paint_context = nullptr;  // the display's context while it asks for WM_PAINT
  ObjectPtr hosted;                  // a GTK widget shown in the client area
  bool mirrored = false;             // has a GTK mirror (created on the display thread)
};

class WindowModel {
 public:
  static WindowModel& Get();

  std::recursive_mutex& mutex() { return mutex_; }

  // Everything below needs mutex() held.
  WindowData* Find(HWND hwnd);
  WindowData& Add(std::unique_ptr<WindowData> window);
  void Remove(HWND hwnd);
  HWND NewHandle();

  const WindowClassData* FindClass(std::u16string_view name) const;
  ATOM AddClass(WindowClassData data);
  bool RemoveClass(std::u16string_view name);

  // Top-level windows, top first; topmost ones always before the others.
  std::vector<HWND>& toplevels() { return toplevels_; }
  // Moves a top-level (or a child among its siblings) in the z-order. insert_after is a window
  // or one of HWND_TOP / HWND_BOTTOM / HWND_TOPMOST / HWND_NOTOPMOST.
  void Restack(HWND hwnd, HWND insert_after);
  // Lifts windows owned by hwnd above it (owned windows stay above their owners).
  void LiftOwned(HWND hwnd);

  // Window rectangle in screen coordinates; client area origin in screen coordinates.
  RECT ScreenRect(const WindowData& window);
  POINT ClientOrigin(const WindowData& window);
  bool IsVisibleChain(const WindowData& window);
  HWND RootOf(HWND hwnd);

  // Per-thread focus and active window; the process's foreground window.
  HWND focus(DWORD thread) const;
  void set_focus(DWORD thread, HWND hwnd);
  HWND active(DWORD thread) const;
  void set_active(DWORD thread, HWND hwnd);
  HWND foreground() const { return foreground_; }
  void set_foreground(HWND hwnd) { foreground_ = hwnd; }
  HWND capture(DWORD thread) const;
  void set_capture(DWORD thread, HWND hwnd);

  std::vector<HWND> AllWindows() const;

 private:
  WindowModel() = default;
  std::recursive_mutex mutex_;
  std::map<HWND, std::unique_ptr<WindowData>> windows_;
  std::vector<WindowClassData> classes_;
  std::vector<HWND> toplevels_;
  std::map<DWORD, HWND> focus_;
  std::map<DWORD, HWND> active_;
  std::map<DWORD, HWND> capture_;
  HWND foreground_ = nullptr;
  std::uintptr_t next_handle_ = 0x20000;
  ATOM next_atom_ = 0xC000;
};

// True when the pointer passes through a layered window at a point in window coordinates: its
// uploaded image is fully transparent there (alpha 0) or does not reach that far. Windows without
// WS_EX_LAYERED or without an uploaded image never let the pointer through.
bool LayeredTransparentAt(const WindowData& window, int x, int y);

// Puts hwnd first in a z-order list (kept out of line: GCC's null-dereference analysis trips
// over the inlined reallocation otherwise).
void InsertFirst(std::vector<HWND>& list, HWND hwnd);

// Case-insensitive comparison of class names (ASCII letters), as Windows compares them.
bool ClassNameEquals(std::u16string_view a, std::u16string_view b);

// The length of a null-terminated UTF-16 string (0 for null).
std::u16string ToU16(LPCWSTR text);

// Calls hwnd's window procedure on the calling thread (which must own the window).
LRESULT CallProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// Observer of model changes that mirrors windows onto a display. Every call is made on the
// display thread (calls from other threads are forwarded there) without the model lock held;
// the mirror reads the current model state of the window it is told about.
class DisplayMirror {
 public:
  enum class Change {
    kCreated,
    kDestroyed,
    kGeometry,
    kVisibility,
    kStyle,
    kParent,
    kText,
    kRegion,
    kZOrder,
    kActivate,
    kFocus,
    kMinimize,
    kRestore,
    kIcon,
    kEnabled,
    kInvalidate,
    kLayeredImage,  // a layered window's image was uploaded (its input shape follows the alpha)
  };
  virtual ~DisplayMirror() = default;
  virtual void Apply(HWND hwnd, Change change) = 0;
  // Called right before a window is removed from the model (its GTK side goes away).
  virtual void Forget(HWND hwnd) = 0;
};

// Starts the display mirror on the process's main thread when a display is there and it is not
// disabled; called before the first window is created.
void EnsureDisplay();

// Installs the mirror (once, by the display); null without a display.
void SetDisplayMirror(DisplayMirror* mirror, DWORD display_thread);
DisplayMirror* GetDisplayMirror();
DWORD DisplayThread();
// Tells the mirror about a change of a mirrored window; a no-op otherwise.
void NotifyMirror(HWND hwnd, DisplayMirror::Change change);

}  // namespace kelvo::win
