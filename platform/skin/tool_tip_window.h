// CToolTipWindow: the small pop-up that shows a control's tooltip text near the pointer. A
// top-most tool window (WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE) owned by
// the skin window; it never takes activation or focus, and draws its text with cairo and pango in
// the owner's default font on a pale background with a thin border. The window's text is the
// tooltip text.
//
// Threads: the owner window's thread only. The paint manager owns the object; the window is
// created on the first Show and destroyed with the object (or earlier with its owner, after which
// the next Show makes a new one).
#pragma once

#include <pango/pango.h>

#include "platform/skin/render_engine.h"
#include "platform/skin/window_wnd.h"

class CToolTipWindow : public CWindowWnd {
 public:
  // The window class of every tooltip window.
  static constexpr const char16_t* kClassName = u"KelvoSkinToolTip";
  // Texts wider than this (in layout pixels) wrap onto further lines.
  static constexpr int kMaxTextWidth = 400;

  CToolTipWindow();
  ~CToolTipWindow() override;

  // Shows text below and to the right of the screen point cursor (device pixels), moved so that
  // it stays inside the work area of the monitor under the cursor. font is copied; scale is the
  // owner's DPI scale. An empty text hides the window instead.
  void Show(HWND owner,
            const CDuiString& text,
            POINT cursor,
            const PangoFontDescription* font,
            double scale);
  void Hide();
  bool IsShown() const;

 protected:
  LPCTSTR GetWindowClassName() const override { return kClassName; }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  struct PangoContextDeleter {
    void operator()(PangoContext* context) const { g_object_unref(context); }
  };

  // The text laid out at 1:1 (layout pixels), wrapped at kMaxTextWidth.
  PangoLayoutPtr MakeLayout() const;
  void Paint();

  CDuiString text_;
  PangoFontDescriptionPtr font_;
  double scale_ = 1.0;
  std::unique_ptr<PangoContext, PangoContextDeleter> pango_context_;
};
