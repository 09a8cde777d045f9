// CRenderEngine: the drawing primitives of the skin library over cairo and pango, and the image
// decoder (gdk-pixbuf). Every function draws on the cairo context it is given and leaves the
// context's state as it found it. Main thread (the windows' thread); the decoder is thread-safe.
#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <cstdint>
#include <memory>
#include <span>

#include "platform/skin/ui_defs.h"

struct CairoSurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using CairoSurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter>;

// A decoded image: a premultiplied ARGB32 surface and its size.
struct TImageInfo {
  CairoSurfacePtr surface;
  int nX = 0;
  int nY = 0;
  bool bAlpha = false;
};

// One image reference as layouts write it: either a bare file name or a list of
// key='value' pairs: file, source, corner, dest, mask, fade, hole.
struct TDrawInfo {
  CDuiString sImageName;
  RECT rcDest{};
  RECT rcSource{};
  RECT rcCorner{};
  DWORD dwMask = 0;  // 0 = none; else 0xAARRGGBB whose RGB pixels become transparent
  BYTE uFade = 255;
  bool bHole = false;
  bool bHasDest = false;
  bool bHasSource = false;

  static TDrawInfo Parse(const CDuiString& text);
};

// A font as layouts declare it. Families known from Windows ("微软雅黑", "宋体", ...) are mapped
// to installed CJK families through fontconfig's fallback list, so Chinese text renders.
struct TFontInfo {
  CDuiString sFontName;
  int iSize = 12;  // pixels
  bool bBold = false;
  bool bUnderline = false;
  bool bItalic = false;
};

struct PangoFontDescriptionDeleter {
  void operator()(PangoFontDescription* desc) const { pango_font_description_free(desc); }
};
using PangoFontDescriptionPtr = std::unique_ptr<PangoFontDescription, PangoFontDescriptionDeleter>;

struct PangoLayoutDeleter {
  void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using PangoLayoutPtr = std::unique_ptr<PangoLayout, PangoLayoutDeleter>;

class CRenderEngine {
 public:
  // Decodes PNG, JPEG, BMP (whatever gdk-pixbuf reads); nullptr for anything else.
  static std::unique_ptr<TImageInfo> LoadImage(std::span<const std::uint8_t> bytes, DWORD mask);

  static PangoFontDescriptionPtr CreateFontDescription(const TFontInfo& font);
  // The fontconfig family list a layout's family name is drawn with.
  static std::string MapFontFamily(const CDuiString& family);

  static void SetSourceArgb(cairo_t* cr, DWORD argb);
  static void DrawColor(cairo_t* cr, const RECT& rc, DWORD argb);
  static void DrawRoundColor(cairo_t* cr, const RECT& rc, int width, int height, DWORD argb);
  // Intersects the clip with a rounded rectangle (the caller saves and restores the context).
  static void ClipRoundRect(cairo_t* cr, const RECT& rc, int width, int height);
  // A border of the given width inside rc; round corners when width/height of the round are set.
  static void DrawRect(cairo_t* cr, const RECT& rc, int size, DWORD argb);
  static void DrawRoundRect(cairo_t* cr,
                            const RECT& rc,
                            int size,
                            int width,
                            int height,
                            DWORD argb);
  // The image's source rectangle stretched into rcDest, the corner insets (image pixels) kept at
  // their size times corner_scale (the window's DPI scale) in the destination.
  static void DrawImage(cairo_t* cr,
                        const TImageInfo& image,
                        const RECT& rcDest,
                        const RECT& rcSource,
                        const RECT& rcCorner,
                        BYTE fade,
                        bool hole,
                        double corner_scale = 1.0);
  // Single-line or word-wrapped text in rc with the DT_* style; with DT_CALCRECT nothing is drawn
  // and rc is set to the text's extent. A null context with DT_CALCRECT measures only.
  // A shaped text for DrawTextLayout: width matters for DT_END_ELLIPSIS and DT_WORDBREAK only.
  static PangoLayoutPtr CreateTextLayout(PangoContext* context,
                                         const CDuiString& text,
                                         const PangoFontDescription* font,
                                         int width,
                                         UINT style);
  static void DrawTextLayout(cairo_t* cr, PangoLayout* layout, RECT& rc, DWORD argb, UINT style);
  static void DrawText(cairo_t* cr,
                       PangoContext* context,
                       RECT& rc,
                       const CDuiString& text,
                       DWORD argb,
                       const PangoFontDescription* font,
                       UINT style);
};
