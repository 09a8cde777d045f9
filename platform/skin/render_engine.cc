/*
 * Turns image references and encoded bytes into drawable data, and paints colours, borders, images
 * and text with cairo and pango. TDrawInfo::Parse reads the reference, LoadImage makes a
 * premultiplied surface, and DrawImage paints that surface in up to nine pieces through DrawPiece.
 * Fills, borders and rounded clips share RoundRectPath. Text takes two steps, CreateTextLayout and
 * then DrawTextLayout, which DrawText joins for a single call. No state is kept between calls;
 * SetSourceArgb and ClipRoundRect change the context on purpose, for the code that follows them.
 */
#include "platform/skin/render_engine.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/skin/attribute_parse.h"

namespace {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

void CairoRect(cairo_t* cr, const RECT& rc) {
  cairo_rectangle(cr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
}

// Adds the outline to the path without painting it. Each corner is a unit-circle arc under a
// scaled matrix, which gives an ellipse when rx and ry differ. Restoring brings back the matrix
// but keeps the path, so a later stroke has an even width. Radii are held to half the side: rx 80
// on a width of 100 becomes 50.
void RoundRectPath(cairo_t* cr, double x, double y, double w, double h, double rx, double ry) {
  rx = std::min(rx, w / 2);
  ry = std::min(ry, h / 2);
  // One zero radius is enough for square corners; scaling by zero would also put the cairo context
  // into an error state.
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  // Keeps cairo from drawing a line from an earlier current point to the first arc.
  cairo_new_sub_path(cr);
  cairo_save(cr);
  cairo_translate(cr, x + w - rx, y + ry);
  cairo_scale(cr, rx, ry);
  // With y pointing down the angles run clockwise: top right, bottom right, bottom left, top left.
  // Cairo joins each arc to the one before with a straight line, which forms the sides.
  cairo_arc(cr, 0, 0, 1, -M_PI / 2, 0);
  cairo_restore(cr);
  cairo_save(cr);
  cairo_translate(cr, x + w - rx, y + h - ry);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, 0, M_PI / 2);
  cairo_restore(cr);
  cairo_save(cr);
  cairo_translate(cr, x + rx, y + h - ry);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, M_PI / 2, M_PI);
  cairo_restore(cr);
  cairo_save(cr);
  cairo_translate(cr, x + rx, y + ry);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, M_PI, 3 * M_PI / 2);
  cairo_restore(cr);
  cairo_close_path(cr);
}

// Draws the source piece (sx, sy, sw, sh) of the image stretched into (dx, dy, dw, dh).
void DrawPiece(cairo_t* cr,
               cairo_surface_t* surface,
               double sx,
               double sy,
               double sw,
               double sh,
               double dx,
               double dy,
               double dw,
               double dh,
               double alpha) {
  // Empty pieces are normal, as DrawImage passes zero-sized ones for missing corners; this also
  // keeps the divisions below from dividing by zero.
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
    return;
  cairo_save(cr);
  // The clip is needed because a padded pattern has no end and cairo_paint would fill everything
  // around the piece.
  cairo_rectangle(cr, dx, dy, dw, dh);
  cairo_clip(cr);
  // After this, user space is measured in source pixels from the piece's corner, which is why the
  // surface is offset by plain -sx and -sy. With sx 20, sw 10, dx 100 and dw 30 the scale is 3,
  // and source column 25 lands at 115.
  cairo_translate(cr, dx, dy);
  cairo_scale(cr, dw / sw, dh / sh);
  cairo_set_source_surface(cr, surface, -sx, -sy);
  // Pad keeps stretched edges from bleeding in transparent pixels beyond the piece.
  cairo_pattern_t* pattern = cairo_get_source(cr);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  // At equal size nearest copies the pixels exactly; any stretching is smoothed.
  cairo_pattern_set_filter(pattern,
                           (dw == sw && dh == sh) ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
  if (alpha >= 1.0)
    cairo_paint(cr);
  else
    cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
}

// Whether every pixel of the piece outside (left, top, right, bottom) insets is fully
// transparent.
bool OnlyClearOutside(cairo_surface_t* surface,
                      const RECT& piece,
                      int left,
                      int top,
                      int right,
                      int bottom) {
  // The test below reads alpha from the top byte, which only this format defines; in other formats
  // the margin counts as not clear.
  if (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
    return false;
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  if (data == nullptr)
    return false;
  // Tests one row over [from, to). Pixels are native-endian 32-bit words, so the shift finds alpha
  // on any byte order.
  const auto clear = [&](LONG y, LONG from, LONG to) {
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    for (LONG x = from; x < to; ++x) {
      if ((row[x] >> 24) != 0)
        return false;
    }
    return true;
  };
  for (LONG y = piece.top; y < piece.bottom; ++y) {
    // Cut rows are tested over their full width, the others only in the cut columns. For a 16 by
    // 16 piece with insets of 1, rows 0 and 15 are read whole, and rows 1 to 14 only at columns 0
    // and 15.
    const bool cut_row = y < piece.top + top || y >= piece.bottom - bottom;
    if (cut_row ? !clear(y, piece.left, piece.right)
                : !clear(y, piece.left, piece.left + left) ||
                      !clear(y, piece.right - right, piece.right)) {
      return false;
    }
  }
  return true;
}

// An icon a few pixels larger than its place (a 16-pixel image in a 14-pixel button) whose extra
// rows and columns are transparent margin is drawn pixel for pixel, centred: shrinking it by a
// fraction would smear every edge across two pixels, and what is cut off shows nothing anyway.
// Returns false (nothing drawn) when that does not apply and the piece is to be stretched.
bool DrawUnscaledIfOnlyMarginCut(cairo_t* cr,
                                 cairo_surface_t* surface,
                                 const RECT& piece,
                                 const RECT& dest,
                                 double alpha) {
  const LONG sw = piece.right - piece.left;
  const LONG sh = piece.bottom - piece.top;
  const LONG cut_x = sw - (dest.right - dest.left);
  const LONG cut_y = sh - (dest.bottom - dest.top);
  // The piece must be no smaller than its place on either axis, larger on at least one, and lose
  // at most a quarter of each side. 16 into 14 cuts 2 and passes (8 <= 16); 16 into 11 cuts 5 and
  // is stretched (20 > 16).
  if (cut_x < 0 || cut_y < 0 || (cut_x == 0 && cut_y == 0) || cut_x * 4 > sw || cut_y * 4 > sh)
    return false;
  // An odd cut takes its extra pixel from the right or bottom: a cut of 3 takes 1 on the left and
  // 2 on the right.
  const int left = static_cast<int>(cut_x / 2);
  const int top = static_cast<int>(cut_y / 2);
  if (!OnlyClearOutside(surface, piece, left, top, static_cast<int>(cut_x - left),
                        static_cast<int>(cut_y - top))) {
    return false;
  }
  // Source and destination sizes are equal here, so DrawPiece picks the nearest filter and copies
  // pixels.
  DrawPiece(cr, surface, piece.left + left, piece.top + top, sw - cut_x, sh - cut_y, dest.left,
            dest.top, sw - cut_x, sh - cut_y, alpha);
  return true;
}

}  // namespace

// Scans the pairs from left to right. A malformed pair ends the scan but keeps what was read
// before it; unknown keys are skipped, and a repeated key overwrites the earlier value.
TDrawInfo TDrawInfo::Parse(const CDuiString& text) {
  TDrawInfo info;
  const std::u16string& s = text.str();
  // Without an equals sign the whole text is the name, spaces included.
  if (s.find(u'=') == std::u16string::npos) {
    info.sImageName = text;
    return info;
  }
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == u' ')
      ++i;
    const size_t key_start = i;
    while (i < s.size() && s[i] != u'=' && s[i] != u' ')
      ++i;
    const std::u16string key = s.substr(key_start, i - key_start);
    while (i < s.size() && s[i] == u' ')
      ++i;
    // Trailing spaces also end here, with an empty key and no text left.
    if (i >= s.size() || s[i] != u'=')
      break;
    ++i;
    while (i < s.size() && s[i] == u' ')
      ++i;
    if (i >= s.size() || (s[i] != u'\'' && s[i] != u'"'))
      break;
    // Only the same kind of quote closes the value, so the other kind may appear inside it. An
    // unclosed value runs to the end of the text.
    const char16_t quote = s[i++];
    const size_t value_start = i;
    while (i < s.size() && s[i] != quote)
      ++i;
    const std::u16string_view value(s.data() + value_start, i - value_start);
    if (i < s.size())
      ++i;
    if (key == u"file" || key == u"res") {
      info.sImageName = CDuiString(std::u16string(value));
    } else if (key == u"source") {
      // The flag takes the parser's result, so a rectangle that cannot be read counts as not
      // given.
      info.bHasSource = skin_attr::ParseRect(value, &info.rcSource);
    } else if (key == u"corner") {
      skin_attr::ParseRect(value, &info.rcCorner);
    } else if (key == u"dest") {
      info.bHasDest = skin_attr::ParseRect(value, &info.rcDest);
    } else if (key == u"mask") {
      info.dwMask = skin_attr::ParseColor(value);
    } else if (key == u"fade") {
      // The value is read as a rectangle and its left field is the fade. Clamping comes before the
      // cast because a BYTE would wrap: 300 becomes 255 rather than 44.
      RECT r{};
      if (skin_attr::ParseRect(value, &r))
        info.uFade = static_cast<BYTE>(std::clamp<LONG>(r.left, 0, 255));
    } else if (key == u"hole") {
      info.bHole = EqualsNoCase(value, u"true");
    }
  }
  return info;
}

// Decodes the bytes in memory and copies the pixels into a new cairo surface, premultiplying on
// the way. Any failure gives nullptr, never a partly filled image.
std::unique_ptr<TImageInfo> CRenderEngine::LoadImage(std::span<const std::uint8_t> bytes,
                                                     DWORD mask) {
  if (bytes.empty())
    return nullptr;
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  GError* error = nullptr;
  const bool written = gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), &error);
  // The error must be null again before it is passed to the next call.
  if (error != nullptr)
    g_clear_error(&error);
  // Closed even after a failed write, since gdk-pixbuf expects a loader to be closed before its
  // last reference goes. Closing also reports data that ended too early.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), &error);
  if (error != nullptr)
    g_clear_error(&error);
  if (!written || !closed)
    return nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  // The copy loop reads one byte per channel in RGB order, so other layouts are refused.
  if (pixbuf == nullptr || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) {
    return nullptr;
  }
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool has_alpha = gdk_pixbuf_get_has_alpha(pixbuf) != FALSE;
  // The size limit bounds the allocation: 16384 by 16384 at 4 bytes is 1 GiB. The channel check
  // ensures that s[3] is read only where a fourth byte exists.
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384 ||
      channels < (has_alpha ? 4 : 3)) {
    return nullptr;
  }
  CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    return nullptr;
  // Cairo requires a flush before its pixels are written directly, and the matching mark_dirty
  // afterwards.
  cairo_surface_flush(surface.get());
  const int src_stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
  unsigned char* dst = cairo_image_surface_get_data(surface.get());
  const int dst_stride = cairo_image_surface_get_stride(surface.get());
  const DWORD mask_rgb = mask & 0x00FFFFFF;
  bool any_alpha = false;
  for (int y = 0; y < height; ++y) {
    // Source and surface each step by their own stride, as rows may end in padding.
    const guchar* s = src + static_cast<ptrdiff_t>(y) * src_stride;
    auto* d = reinterpret_cast<std::uint32_t*>(dst + static_cast<ptrdiff_t>(y) * dst_stride);
    for (int x = 0; x < width; ++x, s += channels) {
      std::uint32_t r = s[0];
      std::uint32_t g = s[1];
      std::uint32_t b = s[2];
      std::uint32_t a = has_alpha ? s[3] : 255;
      // Compared before premultiplying, while the colours are still those of the image. The mask's
      // top byte only makes it non-zero: 0xFF000000 clears black pixels, while 0 turns masking
      // off.
      if (mask != 0 && ((r << 16) | (g << 8) | b) == mask_rgb)
        a = 0;
      if (a != 255) {
        any_alpha = true;
        // ARGB32 surfaces hold premultiplied colour. Adding 127 rounds to the nearest value: 10 at
        // alpha 100 gives 1127 / 255 = 4, where plain division would give 3.
        r = (r * a + 127) / 255;
        g = (g * a + 127) / 255;
        b = (b * a + 127) / 255;
      }
      d[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  cairo_surface_mark_dirty(surface.get());
  auto info = std::make_unique<TImageInfo>();
  info->surface = std::move(surface);
  info->nX = width;
  info->nY = height;
  // Tells whether some pixel is really not opaque; an alpha channel that is 255 throughout leaves
  // it false.
  info->bAlpha = any_alpha;
  return info;
}

// Builds a comma-separated list that is tried in order. An empty name or one of the listed Windows
// names gives just the CJK families; another name comes first, with the CJK families behind it for
// glyphs it lacks.
std::string CRenderEngine::MapFontFamily(const CDuiString& family) {
  static constexpr std::u16string_view kWindowsCjk[] = {
      u"微软雅黑", u"Microsoft YaHei", u"宋体", u"SimSun", u"新宋体", u"NSimSun",
      u"黑体",     u"SimHei",          u"楷体", u"KaiTi",  u"仿宋",   u"FangSong"};
  constexpr const char* kCjkFamilies = "Noto Sans CJK SC,WenQuanYi Zen Hei,Droid Sans Fallback";
  if (family.IsEmpty())
    return std::string(kCjkFamilies) + ",sans-serif";
  for (const auto name : kWindowsCjk) {
    if (EqualsNoCase(family.str(), name))
      return std::string(kCjkFamilies) + ",sans-serif";
  }
  // Commas would split the family list; a layout's name is one family.
  std::string own = family.ToUtf8();
  std::replace(own.begin(), own.end(), ',', ' ');
  return own + "," + kCjkFamilies + ",sans-serif";
}

PangoFontDescriptionPtr CRenderEngine::CreateFontDescription(const TFontInfo& font) {
  PangoFontDescriptionPtr desc(pango_font_description_new());
  pango_font_description_set_family(desc.get(), MapFontFamily(font.sFontName).c_str());
  // Zero and negative sizes become 1, and huge ones stop at 400.
  const int size = std::clamp(font.iSize, 1, 400);
  // An absolute size is in device units times PANGO_SCALE, not in points, so the font resolution
  // does not alter it: 12 pixels are passed as 12288.
  pango_font_description_set_absolute_size(desc.get(), static_cast<double>(size) * PANGO_SCALE);
  pango_font_description_set_weight(desc.get(),
                                    font.bBold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(desc.get(),
                                   font.bItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return desc;
}

// Cairo takes straight colour in 0..1 and premultiplies by itself: 0x80FF0000 becomes red 1.0 with
// alpha of about 0.5. The source stays set for the caller.
void CRenderEngine::SetSourceArgb(cairo_t* cr, DWORD argb) {
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                        (argb & 0xFF) / 255.0, ((argb >> 24) & 0xFF) / 255.0);
}

void CRenderEngine::DrawColor(cairo_t* cr, const RECT& rc, DWORD argb) {
  // Cairo accepts negative sizes and would fill the mirrored area, so inverted rectangles are
  // stopped here.
  if ((argb >> 24) == 0 || rc.right <= rc.left || rc.bottom <= rc.top)
    return;
  cairo_save(cr);
  SetSourceArgb(cr, argb);
  CairoRect(cr, rc);
  cairo_fill(cr);
  cairo_restore(cr);
}

void CRenderEngine::DrawRoundColor(cairo_t* cr, const RECT& rc, int width, int height, DWORD argb) {
  if ((argb >> 24) == 0 || rc.right <= rc.left || rc.bottom <= rc.top)
    return;
  cairo_save(cr);
  SetSourceArgb(cr, argb);
  // width and height are the full axes of the corner ellipse, as in GDI's RoundRect, hence the
  // halving: 10 gives a radius of 5.
  RoundRectPath(cr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, width / 2.0,
                height / 2.0);
  cairo_fill(cr);
  cairo_restore(cr);
}

void CRenderEngine::ClipRoundRect(cairo_t* cr, const RECT& rc, int width, int height) {
  RoundRectPath(cr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, width / 2.0,
                height / 2.0);
  // There is no save and restore here, since a restore would drop the clip at once. The path is
  // used up by the call.
  cairo_clip(cr);
}

void CRenderEngine::DrawRect(cairo_t* cr, const RECT& rc, int size, DWORD argb) {
  // Zero corner axes make RoundRectPath fall back to a plain rectangle.
  DrawRoundRect(cr, rc, size, 0, 0, argb);
}

void CRenderEngine::DrawRoundRect(cairo_t* cr,
                                  const RECT& rc,
                                  int size,
                                  int width,
                                  int height,
                                  DWORD argb) {
  if (size <= 0 || (argb >> 24) == 0 || rc.right <= rc.left || rc.bottom <= rc.top)
    return;
  // A border at least half as wide as the rectangle fills it; a wider stroke would only reach
  // far outside (and a huge one is more than cairo's rasteriser can take).
  const LONG half = std::min(rc.right - rc.left, rc.bottom - rc.top) / 2;
  // On a 100 by 10 rectangle half is 5, so a size of 4 is stroked and a size of 5 fills it.
  if (size >= half) {
    DrawRoundColor(cr, rc, width, height, argb);
    return;
  }
  cairo_save(cr);
  SetSourceArgb(cr, argb);
  cairo_set_line_width(cr, size);
  // Cairo centres a stroke on its path, so moving the path in by half the size keeps the border
  // inside rc. For 0..100 and size 4 the path runs from 2 to 98 and covers 0..4 and 96..100.
  const double inset = size / 2.0;
  RoundRectPath(cr, rc.left + inset, rc.top + inset, rc.right - rc.left - size,
                rc.bottom - rc.top - size, width / 2.0, height / 2.0);
  cairo_stroke(cr);
  cairo_restore(cr);
}

// Cuts source and destination into a 3 by 3 grid: corners keep their scaled size, edges stretch
// along one axis and the middle along both.
void CRenderEngine::DrawImage(cairo_t* cr,
                              const TImageInfo& image,
                              const RECT& rcDest,
                              const RECT& rcSource,
                              const RECT& rcCorner,
                              BYTE fade,
                              bool hole,
                              double corner_scale) {
  if (fade == 0)
    return;
  RECT src = rcSource;
  // The left is clamped first and then bounds the right, so the result cannot be inverted. With an
  // image 32 wide, 20..50 becomes 20..32, and 40..50 becomes 32..32, which draws nothing.
  src.left = std::clamp<LONG>(src.left, 0, image.nX);
  src.right = std::clamp<LONG>(src.right, src.left, image.nX);
  src.top = std::clamp<LONG>(src.top, 0, image.nY);
  src.bottom = std::clamp<LONG>(src.bottom, src.top, image.nY);
  const double sw = src.right - src.left;
  const double sh = src.bottom - src.top;
  const double dw = rcDest.right - rcDest.left;
  const double dh = rcDest.bottom - rcDest.top;
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
    return;
  const double alpha = fade / 255.0;
  cairo_surface_t* surface = image.surface.get();
  const bool has_corners =
      rcCorner.left > 0 || rcCorner.top > 0 || rcCorner.right > 0 || rcCorner.bottom > 0;
  // Tried only without corners, because corner insets ask for a stretched grid.
  if (!has_corners && DrawUnscaledIfOnlyMarginCut(cr, surface, src, rcDest, alpha))
    return;
  // Corner insets, reduced when the destination is smaller than the corners together.
  double cl = std::max<LONG>(rcCorner.left, 0);
  double ct = std::max<LONG>(rcCorner.top, 0);
  double cr_ = std::max<LONG>(rcCorner.right, 0);
  double cb = std::max<LONG>(rcCorner.bottom, 0);
  // Insets that overlap in the source are dropped for that axis: 10 and 10 on a width of 16 both
  // become 0, and the axis stretches as one.
  if (cl + cr_ > sw)
    cl = cr_ = 0;
  if (ct + cb > sh)
    ct = cb = 0;
  const double k = corner_scale > 0 ? corner_scale : 1.0;
  // Rounded to whole pixels to keep the seams sharp, and held to half the destination so opposite
  // corners cannot overlap: 6 at scale 1.5 is 9, but 7 in a width of 14.
  const double dcl = std::min(std::round(cl * k), dw / 2);
  const double dcr = std::min(std::round(cr_ * k), dw / 2);
  const double dct = std::min(std::round(ct * k), dh / 2);
  const double dcb = std::min(std::round(cb * k), dh / 2);
  // Start and size of each column and row. A source of 0..30 with side insets of 10, drawn into
  // 0..100 at scale 1, has columns 10, 10, 10 wide that land at 0, 10 and 90 with widths 10, 80,
  // 10.
  const double sx[3] = {static_cast<double>(src.left), src.left + cl, src.right - cr_};
  const double sws[3] = {cl, sw - cl - cr_, cr_};
  const double sy[3] = {static_cast<double>(src.top), src.top + ct, src.bottom - cb};
  const double shs[3] = {ct, sh - ct - cb, cb};
  const double dx[3] = {static_cast<double>(rcDest.left), rcDest.left + dcl, rcDest.right - dcr};
  const double dws[3] = {dcl, dw - dcl - dcr, dcr};
  const double dy[3] = {static_cast<double>(rcDest.top), rcDest.top + dct, rcDest.bottom - dcb};
  const double dhs[3] = {dct, dh - dct - dcb, dcb};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      // Skips the middle cell, so what was painted beneath stays visible inside the frame.
      if (hole && row == 1 && col == 1)
        continue;
      DrawPiece(cr, surface, sx[col], sy[row], sws[col], shs[row], dx[col], dy[row], dws[col],
                dhs[row], alpha);
    }
  }
}

PangoLayoutPtr CRenderEngine::CreateTextLayout(PangoContext* context,
                                               const CDuiString& text,
                                               const PangoFontDescription* font,
                                               int width,
                                               UINT style) {
  if (context == nullptr)
    return nullptr;
  PangoLayoutPtr layout(pango_layout_new(context));
  const std::string utf8 = text.ToUtf8();
  // The length is in UTF-8 bytes, not characters. Pango copies the text, so the local string may
  // go out of scope.
  pango_layout_set_text(layout.get(), utf8.c_str(), static_cast<int>(utf8.size()));
  if (font != nullptr)
    pango_layout_set_font_description(layout.get(), font);
  // Pango widths are in 1/1024 pixel units in an int.
  width = std::clamp(width, 0, skin_attr::kMaxCoordinate * 2);
  // DT_SINGLELINE wins over DT_WORDBREAK, and text with neither flag is a single line too.
  const bool single = (style & DT_SINGLELINE) != 0 || (style & DT_WORDBREAK) == 0;
  if (!single) {
    pango_layout_set_width(layout.get(), width * PANGO_SCALE);
    // Breaks between words where possible, and inside a word that is wider than the line.
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
  } else if ((style & DT_END_ELLIPSIS) != 0 && (style & DT_CALCRECT) == 0) {
    // Left out for DT_CALCRECT, so that measuring gives the full width of the text rather than the
    // shortened one.
    pango_layout_set_width(layout.get(), width * PANGO_SCALE);
    pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
  }
  // Line breaks in the text then no longer start a new line.
  if (single)
    pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
  return layout;
}

void CRenderEngine::DrawTextLayout(cairo_t* cr,
                                   PangoLayout* layout,
                                   RECT& rc,
                                   DWORD argb,
                                   UINT style) {
  if (layout == nullptr)
    return;
  PangoRectangle logical;
  // The logical extents include the full line height, so the result does not depend on which
  // letters the text has.
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  // Comes before the checks on cr and on the rectangle's size, so measuring works with an empty
  // rc. The left and top are kept, and the right and bottom are overwritten.
  if ((style & DT_CALCRECT) != 0) {
    rc.right = rc.left + logical.width;
    rc.bottom = rc.top + logical.height;
    return;
  }
  const int width = std::max<LONG>(rc.right - rc.left, 0);
  const int height = std::max<LONG>(rc.bottom - rc.top, 0);
  if (cr == nullptr || width <= 0 || height <= 0 || (argb >> 24) == 0 ||
      pango_layout_get_character_count(layout) == 0)
    return;
  // Left and top are the defaults, as DT_LEFT and DT_TOP are zero and cannot be tested. Centred
  // text wider than rc starts outside it and loses both ends: 80 in 0..50 starts at -15.
  double x = rc.left;
  if ((style & DT_CENTER) != 0)
    x = rc.left + (width - logical.width) / 2.0;
  else if ((style & DT_RIGHT) != 0)
    x = rc.right - logical.width;
  double y = rc.top;
  if ((style & DT_VCENTER) != 0)
    y = rc.top + (height - logical.height) / 2.0;
  else if ((style & DT_BOTTOM) != 0)
    y = rc.bottom - logical.height;
  cairo_save(cr);
  // Keeps text larger than rc from painting over its surroundings.
  CairoRect(cr, rc);
  cairo_clip(cr);
  SetSourceArgb(cr, argb);
  // Whole pixels keep glyphs sharp: 60 centred in 101 starts at 20, not 20.5. Subtracting
  // logical.x puts the text's own left edge there, whatever its offset within the layout.
  cairo_move_to(cr, std::floor(x) - logical.x, std::floor(y));
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
}

void CRenderEngine::DrawText(cairo_t* cr,
                             PangoContext* context,
                             RECT& rc,
                             const CDuiString& text,
                             DWORD argb,
                             const PangoFontDescription* font,
                             UINT style) {
  if (context == nullptr)
    return;
  // Takes over the transformation and font options of cr. It must come before the layout is made,
  // since shaping and measuring depend on them.
  if (cr != nullptr)
    pango_cairo_update_context(cr, context);
  PangoLayoutPtr layout =
      CreateTextLayout(context, text, font, static_cast<int>(rc.right - rc.left), style);
  DrawTextLayout(cr, layout.get(), rc, argb, style);
}
