// The image of a shadow-like layered window for the hit tests: an opaque outer ring, a faint ring
// inside it (alpha 8, which pointer input must still hit) and a fully transparent hole.
#pragma once

#include <cairo.h>

#include <memory>

#include "platform/win/win_types.h"

namespace kelvo::win::testing {

struct LayeredTestImage {
  static constexpr int kSize = 200;
  // Points in window coordinates on each part of the image.
  static constexpr POINT kOpaque{10, 100};
  static constexpr POINT kFaint{30, 100};
  static constexpr POINT kHole{100, 100};

  LayeredTestImage() {
    cairo_t* cr = cairo_create(surface.get());
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0.2, 0.4, 0.6, 1.0);
    cairo_paint(cr);
    cairo_rectangle(cr, 20, 20, kSize - 40, kSize - 40);
    cairo_set_source_rgba(cr, 0, 0, 0, 8 / 255.0);
    cairo_fill(cr);
    cairo_rectangle(cr, 40, 40, kSize - 80, kSize - 80);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface.get());
  }

  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface{
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize), &cairo_surface_destroy};
};

}  // namespace kelvo::win::testing
