// Draws the skin package's images: simple blue-and-white icons at the pixel sizes the layouts
// name, the window shadow, the scroll bar sprite and the application icon.
//   kelvo_skin_art <skin folder>
// Writes every image below the folder (images/ for the icons the layouts name with "images\")
// and exits non-zero when any file cannot be written.
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
struct PixbufDeleter {
  void operator()(GdkPixbuf* p) const { g_object_unref(p); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;
using Pixbuf = std::unique_ptr<GdkPixbuf, PixbufDeleter>;

// Splits 0xAARRGGBB into cairo's 0 to 1 channels. Alpha is the top byte, so a colour written
// without it would be fully transparent; 0x80A9C4EA has alpha 128/255, about one half.
void Argb(cairo_t* cr, unsigned argb) {
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                        (argb & 0xFF) / 255.0, ((argb >> 24) & 0xFF) / 255.0);
}

// Adds four quarter arcs, clockwise from the top right corner; cairo joins each to the one before
// with a straight edge. It only builds the path, which the caller fills or strokes. Keep `r`
// within half the shorter side: 46 by 26 with radius 13 just gives fully round ends.
void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

// Palette: the title bar's blue, white, the sidebar's accent blue and a quiet grey.
constexpr unsigned kWhite = 0xFFFFFFFF;
constexpr unsigned kBlue = 0xFF2A7EFA;
constexpr unsigned kAccent = 0xFF3185FA;
constexpr unsigned kDeepBlue = 0xFF1E5FC8;
constexpr unsigned kGrey = 0xFF9AA5B4;

// Converts a cairo ARGB32 surface (premultiplied) into a pixbuf (straight alpha).
Pixbuf ToPixbuf(cairo_surface_t* surface, bool alpha) {
  // Pending drawing must reach the pixel memory before it is read directly.
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface);
  const int h = cairo_image_surface_get_height(surface);
  Pixbuf pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha ? TRUE : FALSE, 8, w, h));
  const int channels = alpha ? 4 : 3;
  const unsigned char* src = cairo_image_surface_get_data(surface);
  const int src_stride = cairo_image_surface_get_stride(surface);
  guchar* dst = gdk_pixbuf_get_pixels(pixbuf.get());
  // Rows may be padded beyond w * channels, so each row is found through the stride.
  const int dst_stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint32_t px;
      // Cairo stores a pixel as one 32-bit word in native byte order; reading it whole makes the
      // shifts below right on any machine.
      std::memcpy(&px, src + y * src_stride + x * 4, 4);
      const unsigned a = px >> 24;
      unsigned r = (px >> 16) & 0xFF;
      unsigned g = (px >> 8) & 0xFF;
      unsigned b = px & 0xFF;
      // Divides the alpha back out, with a / 2 added for rounding: alpha 128 and stored red 64
      // give (64 * 255 + 64) / 128 = 128. Alpha 0 would divide by zero, and 255 needs no change.
      if (a != 0 && a != 255) {
        r = (r * 255 + a / 2) / a;
        g = (g * 255 + a / 2) / a;
        b = (b * 255 + a / 2) / a;
      }
      guchar* d = dst + y * dst_stride + x * channels;
      d[0] = static_cast<guchar>(r);
      d[1] = static_cast<guchar>(g);
      d[2] = static_cast<guchar>(b);
      if (alpha)
        d[3] = static_cast<guchar>(a);
    }
  }
  return pixbuf;
}

// Set by Write when a save fails and turned into the exit code by main, so one bad file does not
// stop the others from being written.
bool g_failed = false;

// Runs `draw` on a new surface of w by h pixels and saves the result in the format its extension
// names. The surface starts out transparent, and a background of 0 leaves it so.
void Write(const std::filesystem::path& path,
           int w,
           int h,
           const std::function<void(cairo_t*)>& draw,
           unsigned background = 0) {
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
  Context cr(cairo_create(surface.get()));
  if (background != 0) {
    Argb(cr.get(), background);
    cairo_paint(cr.get());
  }
  draw(cr.get());
  const std::string ext = path.extension().string();
  // An extension other than .jpg and .bmp is saved as PNG.
  const char* type = ext == ".jpg" ? "jpeg" : ext == ".bmp" ? "bmp" : "png";
  // Only PNG keeps alpha here. In the other formats an untouched transparent pixel would come out
  // black, which is why their callers pass an opaque background.
  Pixbuf pixbuf = ToPixbuf(surface.get(), std::string(type) == "png");
  GError* error = nullptr;
  // The quality option belongs to the JPEG writer, so the other formats are saved without it.
  const bool ok =
      std::string(type) == "jpeg"
          ? gdk_pixbuf_save(pixbuf.get(), path.c_str(), type, &error, "quality", "95", nullptr)
          : gdk_pixbuf_save(pixbuf.get(), path.c_str(), type, &error, nullptr);
  if (!ok) {
    std::fprintf(stderr, "skin_art: cannot write %s: %s\n", path.c_str(),
                 error != nullptr ? error->message : "?");
    g_clear_error(&error);
    g_failed = true;
  }
}

// Adds a segment to the path without drawing it. A cairo_line_to after it continues from (x1, y1),
// and several segments can share one Stroke.
void Line(cairo_t* cr, double x0, double y0, double x1, double y1) {
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
}

// Draws the current path and clears it, so the next shape starts afresh. Round caps reach half the
// width beyond each end: a line of width 1.6 ending at 12 extends to 12.8.
void Stroke(cairo_t* cr, unsigned color, double width) {
  Argb(cr, color);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
}

void Cross(cairo_t* cr, double x0, double y0, double x1, double y1, unsigned color, double width) {
  Line(cr, x0, y0, x1, y1);
  Line(cr, x1, y0, x0, y1);
  Stroke(cr, color, width);
}

// The head is a circle, the shoulders the upper half of a larger one centred at top + size, where
// the figure ends flat. With top 1 and size 15 the head has its centre at y 5.2 and radius 3.3,
// and the shoulders rise 6.3 above y 16.
void Person(cairo_t* cr, double cx, double top, double size, unsigned color) {
  Argb(cr, color);
  cairo_arc(cr, cx, top + size * 0.28, size * 0.22, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, top + size * 1.0, size * 0.42, kPi, 2 * kPi);
  cairo_close_path(cr);
  cairo_fill(cr);
}

// Centres the visible ink of the text on (cx, cy), not its line box, so that a single letter sits
// in the middle of an icon.
void Text(cairo_t* cr,
          const char* text,
          double cx,
          double cy,
          double px,
          unsigned color,
          bool bold) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Noto Sans CJK SC, sans-serif");
  // An absolute size is in device units, so the font resolution does not change how large the text
  // comes out.
  pango_font_description_set_absolute_size(font, px * PANGO_SCALE);
  pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, text, -1);
  PangoRectangle ink;
  pango_layout_get_pixel_extents(layout, &ink, nullptr);
  Argb(cr, color);
  // The ink starts at an offset from the layout's origin, which is taken off along with half the
  // ink size. Ink at x 1 with width 8, centred on 14, puts the origin at 9 and the ink from 10 to
  // 18.
  cairo_move_to(cr, cx - ink.x - ink.width / 2.0, cy - ink.y - ink.height / 2.0);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(font);
  g_object_unref(layout);
}

// Writes the pixels directly and so replaces what was drawn before. `w` and `h` must not exceed
// the surface's size, or the copies run past its memory.
void DrawShadow(cairo_t* cr, int w, int h) {
  // Soft shadow around an inner rectangle; the inner part stays clear (the window covers it).
  const double left = 5, top = 3, right = 5, bottom = 7;
  cairo_surface_t* target = cairo_get_target(cr);
  cairo_surface_flush(target);
  unsigned char* data = cairo_image_surface_get_data(target);
  const int stride = cairo_image_surface_get_stride(target);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double px = x + 0.5;
      const double py = y + 0.5;
      // The distance from the inner rectangle as a share of that side's margin: 0 inside, near 1
      // at the image edge. The leftmost pixel has its centre at 0.5, so dx is (5 - 0.5) / 5 = 0.9.
      const double dx = px < left        ? (left - px) / left
                        : px > w - right ? (px - (w - right)) / right
                                         : 0;
      const double dy = py < top          ? (top - py) / top
                        : py > h - bottom ? (py - (h - bottom)) / bottom
                                          : 0;
      // Combining both axes rounds the shadow off at the corners, where it ends before the image
      // does.
      const double d = std::sqrt(dx * dx + dy * dy);
      // Opacity falls with the square of the distance, from 0.30 at the inner rectangle to 0 at d
      // = 1. Beside the left edge, d = 0.1 gives 0.243, which is alpha 62; d = 0.9 gives 0.003,
      // which is alpha 1.
      double a = 0;
      if (dx > 0 || dy > 0)
        a = d >= 1 ? 0 : 0.30 * (1 - d) * (1 - d);
      const auto alpha = static_cast<std::uint32_t>(std::lround(a * 255));
      const std::uint32_t px32 = alpha << 24;  // black, premultiplied
      std::memcpy(data + y * stride + x * 4, &px32, 4);
    }
  }
  // Tells cairo that the pixels changed without its drawing calls; it pairs with the flush above.
  cairo_surface_mark_dirty(target);
}

void DrawScrollbarSprite(cairo_t* cr) {
  // Magenta is the mask colour; every part sits at the place the scroll bar style names.
  const int cols[4] = {0, 18, 36, 54};
  // One arrow colour per column; the last is the same grey as the disabled thumb.
  const unsigned arrow[4] = {0xFFB8C6D8, 0xFF8FA6C4, 0xFF6F8BB0, 0xFFD8DDE4};
  for (int i = 0; i < 4; ++i) {
    const double x = cols[i];
    // Up arrow (button 1), rows 90-106; down arrow (button 2), rows 108-124.
    Argb(cr, arrow[i]);
    cairo_move_to(cr, x + 8, 94);
    cairo_line_to(cr, x + 13, 102);
    cairo_line_to(cr, x + 3, 102);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_move_to(cr, x + 8, 120);
    cairo_line_to(cr, x + 13, 112);
    cairo_line_to(cr, x + 3, 112);
    cairo_close_path(cr);
    cairo_fill(cr);
    // Rail, rows 144-160; background, rows 162-177.
    Argb(cr, 0xFFE6EEF8);
    // The rail covers y 144 to 160 and the background 162 to 177, the bottom of the image, with
    // two rows of mask colour between them.
    RoundRect(cr, x, 144, 16, 16, 2);
    cairo_fill(cr);
    Argb(cr, 0xFFF2F6FB);
    RoundRect(cr, x, 162, 16, 15, 2);
    cairo_fill(cr);
  }
  // Disabled thumb, 54,126 - 70,142.
  Argb(cr, 0xFFD8DDE4);
  // Drawn once, outside the loop: only the last column has a thumb, between its down arrow and its
  // rail.
  RoundRect(cr, 54, 126, 16, 16, 3);
  cairo_fill(cr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <skin folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root(argv[1]);
  const std::filesystem::path images = root / "images";
  std::error_code ec;
  // Creates the skin folder too when it is absent. The error is not checked here, since a missing
  // folder makes the saves in Write fail and so sets the exit code.
  std::filesystem::create_directories(images, ec);

  // Title logo: a white game pad on the blue title bar.
  Write(root / "logosamll.png", 19, 15, [](cairo_t* cr) {
    Argb(cr, kWhite);
    RoundRect(cr, 0.5, 2.5, 18, 10, 5);
    cairo_fill(cr);
    Argb(cr, kBlue);
    // Two bars centred on (6.5, 7.8) form the plus. They go into one fill, and where they overlap
    // the area stays filled under cairo's default winding rule.
    cairo_rectangle(cr, 4, 7, 5, 1.6);
    cairo_rectangle(cr, 5.7, 5.3, 1.6, 5);
    cairo_fill(cr);
    cairo_arc(cr, 13, 6.3, 1.2, 0, 2 * kPi);
    // A line joins this arc to the previous one, but the fill closes back along the same line, so
    // it adds no area.
    cairo_arc(cr, 15, 8.8, 1.2, 0, 2 * kPi);
    cairo_fill(cr);
  });
  Write(root / "layerclose.png", 16, 16, [](cairo_t* cr) { Cross(cr, 4, 4, 12, 12, kWhite, 1.6); });
  Write(root / "shadow.png", 210, 143, [](cairo_t* cr) { DrawShadow(cr, 210, 143); });

  Write(images / "ico_img_03.png", 6, 11, [](cairo_t* cr) {
    Argb(cr, kAccent);
    cairo_move_to(cr, 0, 0);
    cairo_line_to(cr, 6, 5.5);
    cairo_line_to(cr, 0, 11);
    cairo_close_path(cr);
    cairo_fill(cr);
  });
  Write(images / "ico_img_07.png", 10, 10, [](cairo_t* cr) {
    // Two chevrons pointing left, the second being the first moved 4 to the right. Each is a Line
    // extended by one more segment, so its tip is a proper join.
    Line(cr, 5, 1.5, 1.5, 5);
    cairo_line_to(cr, 5, 8.5);
    Line(cr, 9, 1.5, 5.5, 5);
    cairo_line_to(cr, 9, 8.5);
    Stroke(cr, kAccent, 1.4);
  });
  Write(images / "ico_img_09.png", 10, 10, [](cairo_t* cr) { Cross(cr, 2, 2, 8, 8, kGrey, 1.5); });
  Write(images / "ico_img_11.png", 16, 16, [](cairo_t* cr) { Person(cr, 8, 1, 15, kAccent); });
  Write(images / "ico_img_13.png", 14, 14, [](cairo_t* cr) {
    cairo_rectangle(cr, 2, 2, 10, 10);
    Stroke(cr, kWhite, 1.5);
  });
  Write(images / "ico_img_15.png", 14, 14, [](cairo_t* cr) {
    Line(cr, 2, 7.5, 12, 7.5);
    Stroke(cr, kWhite, 1.5);
  });
  Write(images / "ico_img_19.png", 16, 16,
        [](cairo_t* cr) { Cross(cr, 3, 3, 13, 13, kWhite, 1.6); });
  // The body shared by the two icons below, symmetric about y 11. Its fill clears the path, so the
  // callers can start their own shapes at once.
  auto speaker = [](cairo_t* cr) {
    Argb(cr, kBlue);
    cairo_move_to(cr, 3, 8.5);
    cairo_line_to(cr, 7, 8.5);
    cairo_line_to(cr, 12, 4);
    cairo_line_to(cr, 12, 18);
    cairo_line_to(cr, 7, 13.5);
    cairo_line_to(cr, 3, 13.5);
    cairo_close_path(cr);
    cairo_fill(cr);
  };
  Write(images / "ico_img_36.png", 22, 22, [&](cairo_t* cr) {
    speaker(cr);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 12, 11, 4.5, -kPi / 4, kPi / 4);
    // Starts a separate sub-path; otherwise the stroke would include a line from the end of the
    // small wave to the start of the large one.
    cairo_new_sub_path(cr);
    cairo_arc(cr, 12, 11, 8, -kPi / 4, kPi / 4);
    Stroke(cr, kBlue, 1.5);
  });
  Write(images / "ico_img_38.png", 22, 22, [&](cairo_t* cr) {
    speaker(cr);
    Cross(cr, 14.5, 8, 19.5, 14, kGrey, 1.6);
  });
  Write(images / "ico_img_40.png", 22, 22, [](cairo_t* cr) {
    // The arc runs from -60 to 279 degrees, which leaves a gap of 21 degrees near the top. The
    // filled triangle beside its start is the arrowhead.
    cairo_arc(cr, 11, 11, 7, -kPi / 3, 1.55 * kPi);
    Stroke(cr, kBlue, 1.8);
    Argb(cr, kBlue);
    cairo_move_to(cr, 18.5, 2.5);
    cairo_line_to(cr, 19.5, 9.5);
    cairo_line_to(cr, 12.5, 7.5);
    cairo_close_path(cr);
    cairo_fill(cr);
  });
  Write(images / "ico_img_51.png", 18, 18, [](cairo_t* cr) {
    // Four corner marks, with `a` and `b` the near and far edges and `l` the arm length. The first
    // runs (2, 7), (2, 2), (7, 2); each Line starts a new sub-path, so the corners stay
    // unconnected.
    const double a = 2, b = 16, l = 5;
    Line(cr, a, a + l, a, a);
    cairo_line_to(cr, a + l, a);
    Line(cr, b - l, a, b, a);
    cairo_line_to(cr, b, a + l);
    Line(cr, b, b - l, b, b);
    cairo_line_to(cr, b - l, b);
    Line(cr, a + l, b, a, b);
    cairo_line_to(cr, a, b - l);
    Stroke(cr, kBlue, 1.8);
  });
  Write(images / "ico_img_61.png", 16, 16, [](cairo_t* cr) {
    cairo_rectangle(cr, 2.5, 5.5, 8, 8);
    Stroke(cr, kWhite, 1.4);
    // The rear square is drawn only where the front one does not cover it: from the front's top
    // edge up, across, down and back to its right edge at x 10.5.
    Line(cr, 5.5, 5.5, 5.5, 2.5);
    cairo_line_to(cr, 13.5, 2.5);
    cairo_line_to(cr, 13.5, 10.5);
    cairo_line_to(cr, 10.5, 10.5);
    Stroke(cr, kWhite, 1.4);
  });
  Write(images / "ico_img_81.png", 28, 22, [](cairo_t* cr) {
    // A key cap with "B": the boss key.
    RoundRect(cr, 4.5, 3.5, 19, 15, 3);
    Stroke(cr, kBlue, 1.6);
    // (14, 11) is the middle of the key cap: 4.5 + 19 / 2 and 3.5 + 15 / 2.
    Text(cr, "B", 14, 11, 11, kBlue, true);
  });
  Write(images / "ico_img_89.png", 20, 20, [](cairo_t* cr) {
    // The paler figure comes first, so that the one in front overlaps it.
    Person(cr, 13, 3, 14, 0xFF8DB8F7);
    Person(cr, 8, 4, 16, kBlue);
  });
  Write(images / "ico_img_add_trumpet.png", 10, 10, [](cairo_t* cr) {
    Argb(cr, kDeepBlue);
    cairo_arc(cr, 5, 5, 5, 0, 2 * kPi);
    cairo_fill(cr);
    Line(cr, 5, 2.2, 5, 7.8);
    Line(cr, 2.2, 5, 7.8, 5);
    Stroke(cr, kWhite, 1.4);
  });
  Write(images / "move_up.png", 13, 10, [](cairo_t* cr) {
    Argb(cr, kAccent);
    cairo_move_to(cr, 6.5, 1);
    cairo_line_to(cr, 12, 9);
    cairo_line_to(cr, 1, 9);
    cairo_close_path(cr);
    cairo_fill(cr);
  });
  Write(images / "move_down.png", 13, 10, [](cairo_t* cr) {
    Argb(cr, kAccent);
    cairo_move_to(cr, 1, 1);
    cairo_line_to(cr, 12, 1);
    cairo_line_to(cr, 6.5, 9);
    cairo_close_path(cr);
    cairo_fill(cr);
  });
  Write(images / "un_check.png", 16, 16, [](cairo_t* cr) {
    RoundRect(cr, 1.5, 1.5, 13, 13, 2);
    Argb(cr, kWhite);
    // Keeps the path, so that Stroke outlines the same rectangle. With edges on half pixels, the
    // border of width 1 fills whole pixels: the left edge at 1.5 covers x 1 to 2.
    cairo_fill_preserve(cr);
    Stroke(cr, 0xFFB9C3D0, 1);
  });
  Write(
      images / "check.jpg", 16, 16,
      [](cairo_t* cr) {
        // The pixels outside the rounded corners keep the white background given below.
        RoundRect(cr, 1, 1, 14, 14, 2);
        Argb(cr, kBlue);
        cairo_fill(cr);
        Line(cr, 4, 8, 7, 11);
        cairo_line_to(cr, 12, 5);
        Stroke(cr, kWhite, 1.8);
      },
      kWhite);
  // The sprite is drawn at fixed coordinates, so this size must change together with them. Magenta
  // stays wherever no part is drawn.
  Write(images / "scrollbar.bmp", 70, 177, DrawScrollbarSprite, 0xFFFF00FF);
  Write(images / "img_sidebar_offline_content_progressbar_normal.png", 2, 40, [](cairo_t* cr) {
    Argb(cr, 0xFFA9C4EA);
    cairo_rectangle(cr, 0, 1, 2, 38);
    cairo_fill(cr);
    // The first and last rows get the same colour at half opacity, which softens the ends of the
    // opaque bar in rows 1 to 38.
    Argb(cr, 0x80A9C4EA);
    cairo_rectangle(cr, 0, 0, 2, 1);
    cairo_rectangle(cr, 0, 39, 2, 1);
    cairo_fill(cr);
  });

  // The application icon: a white game pad on a blue rounded square.
  Write(root / "app_icon.png", 64, 64, [](cairo_t* cr) {
    RoundRect(cr, 2, 2, 60, 60, 14);
    Argb(cr, kBlue);
    cairo_fill(cr);
    Argb(cr, kWhite);
    RoundRect(cr, 9, 19, 46, 26, 13);
    cairo_fill(cr);
    Argb(cr, kBlue);
    // Both bars are centred on (23, 32), level with the middle of the pad, whose height runs from
    // 19 to 45.
    cairo_rectangle(cr, 17, 30, 12, 4);
    cairo_rectangle(cr, 21, 26, 4, 12);
    cairo_fill(cr);
    cairo_arc(cr, 42, 28.5, 3, 0, 2 * kPi);
    cairo_arc(cr, 47, 35.5, 3, 0, 2 * kPi);
    cairo_fill(cr);
  });
  return g_failed ? 1 : 0;
}
