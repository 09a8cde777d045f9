// Layout text as the skin library takes it: the dialog builder parses it into a control tree,
// the tree is attached to a paint manager without a window, laid out and painted offscreen at a
// small window's size, and a few pointer messages run over it. Images named by the text come
// from the skin folder of the source tree, so image drawing is reached too.
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/skin/UIlib.h"

namespace {

constexpr std::size_t kMaxInput = 64 * 1024;
constexpr int kWidth = 160;
constexpr int kHeight = 120;

// Custom tags the client's windows answer; everything else is left to the stock controls.
class Callback : public IDialogBuilderCallback {
 public:
  CControlUI* CreateControl(LPCTSTR pstrClass) override {
    if (CDuiString(pstrClass) == u"CEF3Browser")
      return std::make_unique<CControlUI>().release();
    return nullptr;
  }
};

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};

void Send(CPaintManagerUI& manager, UINT msg, int x, int y, WPARAM wparam = 0) {
  LRESULT result = 0;
  manager.MessageHandler(msg, wparam, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)),
                         result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool resources_set = [] {
    CPaintManagerUI::SetResourcePath(CDuiString::FromUtf8(KELVO_SKIN_DIR));
    return true;
  }();
  (void)resources_set;
  if (size == 0 || size > kMaxInput)
    return 0;
  const CDuiString text =
      CDuiString::FromUtf8(std::string(reinterpret_cast<const char*>(data), size));
  // Text that is not markup would be taken for a file name.
  if (text.IsEmpty() || text.GetData()[0] != u'<')
    return 0;

  CPaintManagerUI manager;
  // The scale of the desktop varies too: 96, 120 or 144 dpi.
  manager.SetDPI(96 + 24 * static_cast<int>(size % 3));
  Callback callback;
  CDialogBuilder builder;
  CControlUI* root = builder.Create(text, nullptr, &callback, &manager);
  if (root == nullptr)
    return 0;
  manager.AttachDialog(root);

  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight));
  cairo_t* cr = cairo_create(surface.get());
  const RECT client{0, 0, kWidth, kHeight};
  manager.Render(cr, client, client);

  // Pointer over a few spots: hover, press, release (clicks, options, scroll bars), the wheel.
  for (const POINT pt : {POINT{5, 5}, POINT{80, 60}, POINT{150, 110}}) {
    Send(manager, WM_MOUSEMOVE, pt.x, pt.y);
    Send(manager, WM_LBUTTONDOWN, pt.x, pt.y);
    Send(manager, WM_LBUTTONUP, pt.x, pt.y);
    Send(manager, WM_MOUSEWHEEL, pt.x, pt.y, static_cast<WPARAM>(-120) << 16);
  }
  // What the input changed is painted again, at another size.
  const RECT smaller{0, 0, kWidth / 2, kHeight / 3};
  manager.Render(cr, smaller, smaller);
  cairo_destroy(cr);
  return 0;
}
