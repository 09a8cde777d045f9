// Invalidation, BeginPaint/EndPaint over cairo, device contexts and layered windows.

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/win/windows/display/paint_gtk.h"
#include "platform/win/windows/internal/thread_queue.h"
#include "platform/win/windows/internal/window_model.h"

using kelvo::win::DisplayMirror;
using kelvo::win::SurfacePtr;
using kelvo::win::WindowData;
using kelvo::win::WindowModel;

namespace {

// Keeps track of what needs repainting and lends out cairo contexts under HDC handles.
// InvalidateRect gathers a dirty area on the window, and BeginPaint consumes it and registers a
// context that CairoFromHdc finds until EndPaint removes it; the removed entry destroys its cairo
// reference. Mirrored windows are told of changes through NotifyMirror, while the others draw on
// an image surface stored with the window. Window state is guarded by the model's mutex and the
// handle table by its own; neither is held while messages are sent or the mirror is notified.
struct DeviceContext {
  HWND hwnd = nullptr;
  cairo_t* cr = nullptr;
  ~DeviceContext() {
    if (cr != nullptr)
      cairo_destroy(cr);
  }
};

// Guards both the table and the handle counter.
std::mutex g_dc_mutex;
std::map<HDC, std::unique_ptr<DeviceContext>> g_dcs;
// Handles count up by 4 (0x50000, 0x50004, ...) and a released one is not reissued, so a stale HDC
// finds no entry instead of another caller's context.
std::uintptr_t g_next_dc = 0x50000;

// Takes over the caller's reference to cr; the caller must not destroy it.
HDC AddContext(HWND hwnd, cairo_t* cr) {
  auto dc = std::make_unique<DeviceContext>();
  dc->hwnd = hwnd;
  dc->cr = cr;
  std::lock_guard lock(g_dc_mutex);
  const HDC handle = reinterpret_cast<HDC>(g_next_dc);
  g_next_dc += 4;
  g_dcs[handle] = std::move(dc);
  return handle;
}

bool RemoveContext(HDC dc) {
  std::lock_guard lock(g_dc_mutex);
  return g_dcs.erase(dc) > 0;
}

// Moves the client rectangle to the origin: {100, 50, 500, 350} becomes {0, 0, 400, 300}.
RECT ClientSize(const WindowData& window) {
  return RECT{0, 0, window.client.right - window.client.left,
              window.client.bottom - window.client.top};
}

// A context on the window's headless surface (resized to the client area), or on a scratch
// surface when the window has none.
cairo_t* HeadlessContext(WindowData& window) {
  const RECT size = ClientSize(window);
  // An empty client area still gets a surface of 1 by 1.
  const int width = std::max<LONG>(1, size.right);
  const int height = std::max<LONG>(1, size.bottom);
  if (window.mirrored) {
    SurfacePtr scratch(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
    // The context holds its own reference to the surface, so the surface outlives the local
    // pointer.
    return cairo_create(scratch.get());
  }
  // While the size stays the same the surface is reused and earlier drawing remains. A resize
  // starts with a transparent one, and contexts still open on the old surface keep it alive.
  if (!window.backing || cairo_image_surface_get_width(window.backing.get()) != width ||
      cairo_image_surface_get_height(window.backing.get()) != height) {
    window.backing.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  }
  return cairo_create(window.backing.get());
}

void WakeOwner(DWORD thread) {
  if (auto queue = kelvo::win::ThreadQueue::ForThread(thread))
    queue->Wake();
}

}  // namespace

// The pointer is borrowed: it is good only until EndPaint or ReleaseDC removes the handle.
cairo_t* CairoFromHdc(HDC dc) {
  std::lock_guard lock(g_dc_mutex);
  const auto it = g_dcs.find(dc);
  return it == g_dcs.end() ? nullptr : it->second->cr;
}

cairo_surface_t* WindowBackingSurface(HWND hwnd) {
  auto& model = WindowModel::Get();
  std::lock_guard lock(model.mutex());
  WindowData* window = model.Find(hwnd);
  if (window == nullptr || window->mirrored)
    return nullptr;
  // A layered image takes precedence over the painted surface. No reference is added, and the
  // result is null when the window has neither.
  return window->layered ? window->layered.get() : window->backing.get();
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  bool mirrored = false;
  DWORD thread = 0;
  {
    auto& model = WindowModel::Get();
    std::lock_guard lock(model.mutex());
    WindowData* window = model.Find(hwnd);
    if (window == nullptr)
      return FALSE;
    RECT area = ClientSize(*window);
    // An area wholly outside the client area succeeds without marking anything.
    if (rect != nullptr && !IntersectRect(&area, &area, rect))
      return TRUE;
    if (window->invalid) {
      // One bounding rectangle is kept, not a region: {0, 0, 10, 10} and {90, 90, 100, 100}
      // together make {0, 0, 100, 100}.
      UnionRect(&*window->invalid, &*window->invalid, &area);
    } else {
      window->invalid = area;
    }
    // Once asked for, the erase stays pending; a later call with erase FALSE does not cancel it.
    window->erase_pending = window->erase_pending || erase != FALSE;
    mirrored = window->mirrored;
    thread = window->thread_id;
  }
  if (mirrored) {
    kelvo::win::NotifyMirror(hwnd, DisplayMirror::Change::kInvalidate);
  } else {
    WakeOwner(thread);
  }
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT*) {
  auto& model = WindowModel::Get();
  std::lock_guard lock(model.mutex());
  WindowData* window = model.Find(hwnd);
  if (window == nullptr)
    return FALSE;
  window->invalid.reset();
  // The pending erase goes with the area, so the next BeginPaint sends no WM_ERASEBKGND for it.
  window->erase_pending = false;
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
  auto& model = WindowModel::Get();
  std::lock_guard lock(model.mutex());
  WindowData* window = model.Find(hwnd);
  if (window == nullptr || !window->invalid) {
    if (rect != nullptr)
      *rect = RECT{};
    return FALSE;
  }
  // Only reads the area; it stays pending until BeginPaint or ValidateRect clears it.
  if (rect != nullptr)
    *rect = *window->invalid;
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  bool paint = false;
  {
    auto& model = WindowModel::Get();
    std::lock_guard lock(model.mutex());
    WindowData* window = model.Find(hwnd);
    if (window == nullptr)
      return FALSE;
    // Decided under the lock but acted on after it. The window may belong to another thread, which
    // needs this lock in BeginPaint while SendMessageW waits for it.
    paint = window->invalid.has_value() && !window->mirrored && model.IsVisibleChain(*window);
  }
  // With a display, GTK paints on its next frame; headless, the paint happens now.
  if (paint)
    SendMessageW(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN, UINT flags) {
  if (!IsWindow(hwnd))
    return FALSE;
  if ((flags & RDW_INVALIDATE) != 0)
    InvalidateRect(hwnd, rect, (flags & RDW_ERASE) != 0);
  if ((flags & RDW_ALLCHILDREN) != 0) {
    EnumChildWindows(
        hwnd,
        [](HWND child, LPARAM) -> BOOL {
          // Children are invalidated whole, because rect is in the parent's coordinates.
          InvalidateRect(child, nullptr, FALSE);
          return TRUE;
        },
        0);
  }
  // Comes last, since UpdateWindow paints only if an area is already marked.
  if ((flags & RDW_UPDATENOW) != 0)
    UpdateWindow(hwnd);
  return TRUE;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
  if (paint == nullptr)
    return nullptr;
  cairo_t* cr = nullptr;
  bool erase = false;
  {
    auto& model = WindowModel::Get();
    std::lock_guard lock(model.mutex());
    WindowData* window = model.Find(hwnd);
    if (window == nullptr)
      return nullptr;
    // Without a pending area the whole client area is painted.
    const RECT area = window->invalid.value_or(ClientSize(*window));
    if (window->paint_context != nullptr) {
      // The extra reference balances the one EndPaint drops, leaving the window's own context
      // alive. The paint rectangle then comes from that context's clip, not from the pending area.
      cr = cairo_reference(window->paint_context);
      double x1 = 0;
      double y1 = 0;
      double x2 = 0;
      double y2 = 0;
      cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
      paint->rcPaint = RECT{static_cast<LONG>(x1), static_cast<LONG>(y1), static_cast<LONG>(x2),
                            static_cast<LONG>(y2)};
    } else {
      cr = HeadlessContext(*window);
      cairo_rectangle(cr, area.left, area.top, area.right - area.left, area.bottom - area.top);
      cairo_clip(cr);
      paint->rcPaint = area;
    }
    erase = window->erase_pending;
    // Cleared before any drawing, so an area invalidated while painting is kept for the next
    // round.
    window->invalid.reset();
    window->erase_pending = false;
  }
  const HDC dc = AddContext(hwnd, cr);
  paint->hdc = dc;
  paint->fErase = erase ? TRUE : FALSE;
  if (erase) {
    // The window erases its background; when it does not, the paint code is told so.
    paint->fErase = SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0;
  }
  return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
  if (paint == nullptr)
    return FALSE;
  // Flushed while the handle still exists, so that code reading the surface's pixels directly sees
  // the finished drawing.
  if (cairo_t* cr = CairoFromHdc(paint->hdc))
    cairo_surface_flush(cairo_get_target(cr));
  return RemoveContext(paint->hdc) ? TRUE : FALSE;
}

HDC GetDC(HWND hwnd) {
  if (hwnd == nullptr || hwnd == GetDesktopWindow()) {
    // There is no real screen to draw on; the 1 by 1 surface gives callers a working context for
    // things like measuring.
    SurfacePtr scratch(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
    return AddContext(nullptr, cairo_create(scratch.get()));
  }
  cairo_t* cr = nullptr;
  {
    auto& model = WindowModel::Get();
    std::lock_guard lock(model.mutex());
    WindowData* window = model.Find(hwnd);
    if (window == nullptr)
      return nullptr;
    // Unlike BeginPaint, this sets no clip and leaves the pending area as it is.
    cr = HeadlessContext(*window);
  }
  return AddContext(hwnd, cr);
}

int ReleaseDC(HWND, HDC dc) {
  return RemoveContext(dc) ? 1 : 0;
}

BOOL UpdateLayeredWindowSurface(HWND hwnd,
                                const POINT* position,
                                cairo_surface_t* image,
                                BYTE constant_alpha) {
  // The type is checked before the format, which is meaningful only for image surfaces.
  if (image == nullptr || cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(image) != CAIRO_FORMAT_ARGB32) {
    return FALSE;
  }
  const int width = cairo_image_surface_get_width(image);
  const int height = cairo_image_surface_get_height(image);
  // The window keeps its own copy, so the caller may change or free the image afterwards. Copying
  // before the lock is taken keeps the locked part short.
  SurfacePtr copy(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  {
    cairo_t* cr = cairo_create(copy.get());
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(copy.get());
  }
  {
    auto& model = WindowModel::Get();
    std::lock_guard lock(model.mutex());
    WindowData* window = model.Find(hwnd);
    // The window must already have the layered style; otherwise the copy is released on return and
    // nothing changes.
    if (window == nullptr || (window->ex_style & WS_EX_LAYERED) == 0)
      return FALSE;
    window->layered = std::move(copy);
    window->layered_alpha = constant_alpha;
  }
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  // A null position keeps the window where it is, and the zeros passed below are ignored. The size
  // follows the image in both cases.
  if (position == nullptr)
    flags |= SWP_NOMOVE;
  SetWindowPos(hwnd, nullptr, position != nullptr ? position->x : 0,
               position != nullptr ? position->y : 0, width, height, flags);
  // Notified last, when both the image and the new size are in place.
  kelvo::win::NotifyMirror(hwnd, DisplayMirror::Change::kLayeredImage);
  return TRUE;
}

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF, BYTE alpha, DWORD flags) {
  {
    auto& model = WindowModel::Get();
    std::lock_guard lock(model.mutex());
    WindowData* window = model.Find(hwnd);
    if (window == nullptr || (window->ex_style & WS_EX_LAYERED) == 0)
      return FALSE;
    // Shares its field with UpdateLayeredWindowSurface, so the later call wins. Without LWA_ALPHA
    // the stored value stays.
    if ((flags & LWA_ALPHA) != 0)
      window->layered_alpha = alpha;
  }
  kelvo::win::NotifyMirror(hwnd, DisplayMirror::Change::kStyle);
  return TRUE;
}
