// Painting a window's client area with cairo, and layered (per-pixel alpha) windows. For the
// platform layers only (the skin library); the client reaches painting through the skin library.
//
// All functions run on the window's own thread. The HDC that BeginPaint returns lives until
// EndPaint; its cairo context is clipped to the update rectangle and its origin is the client
// area's top-left corner. With a display it draws on the window's GTK drawing surface; without
// one it draws on an image surface kept per window (WindowBackingSurface), so painting code runs
// the same in headless tests.
#pragma once

#include <cairo.h>

#include "platform/win/windows/winuser.h"

// The cairo context behind an HDC from BeginPaint or GetDC; null for any other HDC.
cairo_t* CairoFromHdc(HDC dc);

// Headless only: the image surface the window's last WM_PAINT drew on (owned by the window; null
// with a display or before the first paint).
cairo_surface_t* WindowBackingSurface(HWND hwnd);

// UpdateLayeredWindow for a cairo image surface in CAIRO_FORMAT_ARGB32 (premultiplied): the
// window shows exactly this image (resized to the image's size, moved to position when given),
// with per-pixel alpha where a compositor runs and on black elsewhere. The surface is copied.
// The window needs WS_EX_LAYERED. constant_alpha scales the whole image (255 = as is). As on
// Windows, the pointer passes through the window wherever the image is fully transparent (alpha
// 0): the X input shape follows the image, with or without a compositor, and so does
// WindowFromPoint.
BOOL UpdateLayeredWindowSurface(HWND hwnd,
                                const POINT* position,
                                cairo_surface_t* image,
                                BYTE constant_alpha);

// SetLayeredWindowAttributes with LWA_ALPHA: the whole window at the given opacity.
BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags);

// True when the screen has an RGBA visual and a running compositor (translucent windows show).
bool IsCompositedDisplay();
