/*
 * Measures a text in layout pixels, scales the size to device pixels, places a pop-up of that size
 * near the pointer and paints the text at the same scale. Show stores text, font and scale before
 * anything else, because MakeLayout and the later Paint read them from the members. Both measuring
 * and painting build their layout through MakeLayout, which keeps the line breaks in step with the
 * window's size.
 */
#include "platform/skin/tool_tip_window.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "platform/win/windows/display/paint_gtk.h"

namespace {

// Layout pixels between the text and the border, and from the pointer's hot spot to the window
// (the offset keeps the window clear of an arrow cursor's body).
constexpr int kPaddingX = 6;
constexpr int kPaddingY = 4;
constexpr int kCursorOffsetX = 12;
constexpr int kCursorOffsetY = 20;

constexpr DWORD kBackground = 0xFFFFFFE6;
constexpr DWORD kBorder = 0xFF767676;
constexpr DWORD kTextColor = 0xFF202020;
constexpr UINT kTextStyle = DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX;

int Scaled(double value, double scale) {
  // Rounds up so scaled text is not cut off: 101 at 1.25 is 126.25 and becomes 127.
  return static_cast<int>(std::ceil(value * scale));
}

}  // namespace

CToolTipWindow::CToolTipWindow()
    : pango_context_(pango_font_map_create_context(pango_cairo_font_map_get_default())) {}

CToolTipWindow::~CToolTipWindow() = default;

PangoLayoutPtr CToolTipWindow::MakeLayout() const {
  return CRenderEngine::CreateTextLayout(pango_context_.get(), text_, font_.get(), kMaxTextWidth,
                                         kTextStyle);
}

void CToolTipWindow::Show(HWND owner,
                          const CDuiString& text,
                          POINT cursor,
                          const PangoFontDescription* font,
                          double scale) {
  if (text.IsEmpty()) {
    Hide();
    return;
  }
  text_ = text;
  font_.reset(font != nullptr ? pango_font_description_copy(font) : nullptr);
  // Paint divides by the scale, so zero or a negative value is replaced by 1.
  scale_ = scale > 0 ? scale : 1.0;

  RECT extent{0, 0, kMaxTextWidth, 0};
  PangoLayoutPtr layout = MakeLayout();
  // DT_CALCRECT measures without drawing, so no cairo context is needed; the text's size comes
  // back in extent.
  CRenderEngine::DrawTextLayout(nullptr, layout.get(), extent, kTextColor,
                                kTextStyle | DT_CALCRECT);
  // A text 100 wide and 16 high at scale 1.5 gives (100 + 12) * 1.5 = 168 by (16 + 8) * 1.5 = 36.
  const int width = Scaled(extent.right - extent.left + 2 * kPaddingX, scale_);
  const int height = Scaled(extent.bottom - extent.top + 2 * kPaddingY, scale_);

  // Below and to the right of the pointer; near the work area's right or bottom edge the window
  // moves left, or flips above the pointer, rather than leave the screen.
  int x = cursor.x + Scaled(kCursorOffsetX, scale_);
  int y = cursor.y + Scaled(kCursorOffsetY, scale_);
  MONITORINFO info;
  if (GetMonitorInfoW(MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST), &info)) {
    const RECT& work = info.rcWork;
    if (x + width > work.right)
      x = work.right - width;
    // Flips instead of sliding up, which would put the tip under the pointer. With a bottom edge
    // of 1080, the pointer at 1060, height 36 and scale 1.5, y starts at 1090 and becomes 1060 -
    // 36 - 6 = 1018.
    if (y + height > work.bottom)
      y = cursor.y - height - Scaled(kPaddingY, scale_);
    // Applied last, so a tip larger than the work area keeps its left and top edges visible.
    x = std::max<int>(x, work.left);
    y = std::max<int>(y, work.top);
  }

  // The window is created only when there is none; if that fails, no tip is shown.
  if (GetHWND() == nullptr &&
      Create(owner, text_.GetData(), WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE,
             x, y, width, height) == nullptr)
    return;
  // A reused window still has the previous tip's text and bounds, so both are set each time.
  SetWindowTextW(GetHWND(), text_.GetData());
  SetWindowPos(GetHWND(), HWND_TOPMOST, x, y, width, height, SWP_NOACTIVATE);
  // Moving a window to the same size need not repaint it, so the new text is forced onto the
  // screen.
  InvalidateRect(GetHWND(), nullptr, FALSE);
  ::ShowWindow(GetHWND(), SW_SHOWNOACTIVATE);
}

void CToolTipWindow::Hide() {
  if (GetHWND() != nullptr && IsWindowVisible(GetHWND()))
    ::ShowWindow(GetHWND(), SW_HIDE);
}

bool CToolTipWindow::IsShown() const {
  return GetHWND() != nullptr && IsWindowVisible(GetHWND()) != FALSE;
}

LRESULT CToolTipWindow::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      // Reports the background as erased: Paint fills the whole client area, and erasing first
      // could flicker.
      return 1;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_NCHITTEST:
      // The pointer passes through to whatever lies below, so the tip never steals a hover.
      return HTTRANSPARENT;
    default:
      return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
  }
}

void CToolTipWindow::Paint() {
  PAINTSTRUCT ps;
  // BeginPaint and EndPaint stay paired even without a cairo context; otherwise the area would
  // remain invalid and WM_PAINT would keep coming.
  HDC dc = BeginPaint(GetHWND(), &ps);
  cairo_t* cr = CairoFromHdc(dc);
  if (cr != nullptr) {
    RECT client{};
    GetClientRect(GetHWND(), &client);
    cairo_save(cr);
    cairo_scale(cr, scale_, scale_);
    // The client size goes back to layout pixels, rounded up so the fill reaches the last device
    // pixel: 127 / 1.25 = 101.6 becomes 102.
    const RECT logical{0, 0, static_cast<LONG>(std::ceil(client.right / scale_)),
                       static_cast<LONG>(std::ceil(client.bottom / scale_))};
    CRenderEngine::DrawColor(cr, logical, kBackground);
    CRenderEngine::DrawRect(cr, logical, 1, kBorder);
    // Runs after the scaling and before the layout is made, so pango lays the text out for the
    // scale it is drawn at.
    pango_cairo_update_context(cr, pango_context_.get());
    PangoLayoutPtr layout = MakeLayout();
    RECT text_rect{kPaddingX, kPaddingY, logical.right - kPaddingX, logical.bottom - kPaddingY};
    CRenderEngine::DrawTextLayout(cr, layout.get(), text_rect, kTextColor, kTextStyle);
    cairo_restore(cr);
  }
  EndPaint(GetHWND(), &ps);
}
