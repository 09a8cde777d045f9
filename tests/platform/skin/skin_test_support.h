// Helpers for the skin library's tests: the packed skin package, layouts built without a window,
// rendering into an image surface, and pixel reads.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/skin/UIlib.h"

namespace skin_test {

// The zip the build packs from skin/ (path compiled in by the test's CMake block).
inline std::vector<std::uint8_t> ReadSkinPackage() {
  std::ifstream in(KELVO_SKIN_ZIP_PATH, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Registers the packed skin as the process's resource zip for the life of the object.
class ScopedSkinPackage {
 public:
  ScopedSkinPackage() {
    std::vector<std::uint8_t> bytes = ReadSkinPackage();
    ok_ = !bytes.empty() &&
          CPaintManagerUI::SetResourceZip(bytes.data(), static_cast<unsigned>(bytes.size()));
  }
  ~ScopedSkinPackage() { CPaintManagerUI::ResetResources(); }
  ScopedSkinPackage(const ScopedSkinPackage&) = delete;
  ScopedSkinPackage& operator=(const ScopedSkinPackage&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

// The object behind a pointer the test has reason to expect; a null pointer ends the test program
// (with the failure reported) rather than running on.
template <typename T>
T& Must(T* p) {
  if (p == nullptr) {
    ADD_FAILURE() << "expected object is missing";
    std::abort();
  }
  return *p;
}

// A layout built and attached to a paint manager that has no window.
struct BuiltLayout {
  std::unique_ptr<CPaintManagerUI> manager = std::make_unique<CPaintManagerUI>();
  CControlUI* root = nullptr;

  explicit BuiltLayout(LPCTSTR file, IDialogBuilderCallback* callback = nullptr) {
    CDialogBuilder builder;
    root = builder.Create(file, nullptr, callback, manager.get());
    if (root != nullptr)
      manager->AttachDialog(root);
  }
  void Layout(int width, int height) const { manager->UpdateLayout(RECT{0, 0, width, height}); }
  CControlUI* Find(LPCTSTR name) const { return manager->FindControl(name); }
  template <typename T>
  T* FindAs(LPCTSTR name, LPCTSTR interface_name) const {
    CControlUI* c = Find(name);
    return c == nullptr ? nullptr : static_cast<T*>(c->GetInterface(interface_name));
  }
};

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

inline Surface Render(CPaintManagerUI& manager, int width, int height) {
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  cairo_t* cr = cairo_create(surface.get());
  const RECT client{0, 0, width, height};
  manager.Render(cr, client, client);
  cairo_destroy(cr);
  cairo_surface_flush(surface.get());
  return surface;
}

// The pixel as 0xAARRGGBB (premultiplied, as cairo keeps it).
inline std::uint32_t Pixel(cairo_surface_t* surface, int x, int y) {
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  std::uint32_t px;
  std::memcpy(&px, data + y * stride + x * 4, 4);
  return px;
}

inline std::uint32_t Rgb(std::uint32_t px) {
  return px & 0x00FFFFFF;
}

// Pixels in rc whose colour differs from background by more than tolerance in any channel.
inline int CountDiffering(cairo_surface_t* surface,
                          RECT rc,
                          std::uint32_t background,
                          int tolerance = 40) {
  int count = 0;
  for (int y = rc.top; y < rc.bottom; ++y) {
    for (int x = rc.left; x < rc.right; ++x) {
      const std::uint32_t px = Pixel(surface, x, y);
      for (int shift = 0; shift <= 16; shift += 8) {
        const int a = static_cast<int>((px >> shift) & 0xFF);
        const int b = static_cast<int>((background >> shift) & 0xFF);
        if (std::abs(a - b) > tolerance) {
          ++count;
          break;
        }
      }
    }
  }
  return count;
}

inline std::string Rect(const RECT& rc) {
  return std::to_string(rc.left) + "," + std::to_string(rc.top) + "," + std::to_string(rc.right) +
         "," + std::to_string(rc.bottom);
}

}  // namespace skin_test
