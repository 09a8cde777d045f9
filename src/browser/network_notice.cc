#include "src/browser/network_notice.h"

#include <algorithm>

#include "platform/skin/render_engine.h"

namespace {

constexpr DWORD kBackground = 0xFFF5F6F8;
constexpr DWORD kBandBackground = 0xFF2B3A4F;
constexpr DWORD kBandText = 0xFFFFFFFF;
constexpr DWORD kHeadlineColour = 0xFF303133;
constexpr DWORD kDetailColour = 0xFF606266;
constexpr DWORD kRetryFill = 0xFF2D8CF0;
constexpr DWORD kRetryText = 0xFFFFFFFF;
constexpr DWORD kExitFill = 0xFFFFFFFF;
constexpr DWORD kExitBorder = 0xFFC0C4CC;
constexpr DWORD kExitText = 0xFF606266;

constexpr int kButtonWidth = 110;
constexpr int kButtonHeight = 36;
constexpr int kButtonGap = 24;

constexpr char16_t kBandCaption[] = u"Kelvo游戏盒子";
constexpr char16_t kRetryCaption[] = u"重试";
constexpr char16_t kExitCaption[] = u"退出";

PangoFontDescriptionPtr Font(int size, bool bold) {
  TFontInfo info;
  info.iSize = size;
  info.bBold = bold;
  return CRenderEngine::CreateFontDescription(info);
}

void Text(cairo_t* cr,
          CPaintManagerUI& manager,
          RECT rc,
          const CDuiString& text,
          DWORD colour,
          int size,
          bool bold,
          UINT style) {
  const PangoFontDescriptionPtr font = Font(size, bold);
  CRenderEngine::DrawText(cr, manager.GetPangoContext(), rc, text, colour, font.get(), style);
}

// The centre of the space below the band, where the message stands.
int MiddleY(const RECT& area, bool with_band) {
  const int top = area.top + (with_band ? CNetworkNotice::kTopBandHeight : 0);
  return top + (area.bottom - top) / 2;
}

}  // namespace

RECT CNetworkNotice::ButtonRect(const RECT& area, Button button) const {
  const int centre_x = area.left + (area.right - area.left) / 2;
  const int top = MiddleY(area, with_exit_) + 30;
  int left = centre_x - kButtonWidth / 2;
  if (with_exit_) {
    const int pair_left = centre_x - (2 * kButtonWidth + kButtonGap) / 2;
    left = button == Button::kRetry ? pair_left : pair_left + kButtonWidth + kButtonGap;
  } else if (button == Button::kExit) {
    return RECT{};
  }
  if (button == Button::kNone)
    return RECT{};
  return RECT{left, top, left + kButtonWidth, top + kButtonHeight};
}

CNetworkNotice::Button CNetworkNotice::ButtonAt(const RECT& area, POINT pt) const {
  if (!IsShown())
    return Button::kNone;
  for (Button button : {Button::kRetry, Button::kExit}) {
    const RECT rc = ButtonRect(area, button);
    if (pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom)
      return button;
  }
  return Button::kNone;
}

bool CNetworkNotice::InMoveBand(const RECT& area, POINT pt) const {
  return IsShown() && with_exit_ && pt.x >= area.left && pt.x < area.right && pt.y >= area.top &&
         pt.y < area.top + kTopBandHeight;
}

void CNetworkNotice::Paint(cairo_t* cr, CPaintManagerUI& manager, const RECT& area) const {
  if (!IsShown())
    return;
  CRenderEngine::DrawColor(cr, area, kBackground);
  if (with_exit_) {
    RECT band{area.left, area.top, area.right, area.top + kTopBandHeight};
    CRenderEngine::DrawColor(cr, band, kBandBackground);
    band.left += 16;
    Text(cr, manager, band, kBandCaption, kBandText, 14, true, DT_SINGLELINE | DT_VCENTER);
  }
  const int middle = MiddleY(area, with_exit_);
  const RECT headline{area.left + 20, middle - 50, area.right - 20, middle - 18};
  Text(cr, manager, headline, NetworkFailureHeadline(failure_), kHeadlineColour, 20, true,
       DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_END_ELLIPSIS);
  const RECT detail{area.left + 20, middle - 12, area.right - 20, middle + 12};
  Text(cr, manager, detail, NetworkFailureDetail(failure_), kDetailColour, 13, false,
       DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_END_ELLIPSIS);

  const RECT retry = ButtonRect(area, Button::kRetry);
  CRenderEngine::DrawRoundColor(cr, retry, 4, 4, kRetryFill);
  Text(cr, manager, retry, kRetryCaption, kRetryText, 14, false,
       DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  if (with_exit_) {
    const RECT exit = ButtonRect(area, Button::kExit);
    CRenderEngine::DrawRoundColor(cr, exit, 4, 4, kExitFill);
    CRenderEngine::DrawRoundRect(cr, exit, 1, 4, 4, kExitBorder);
    Text(cr, manager, exit, kExitCaption, kExitText, 14, false,
         DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  }
}

std::chrono::milliseconds RetryBackoff::Next() {
  std::chrono::milliseconds wait = kFirst;
  for (int i = 0; i < attempts_ && wait < kLongest; ++i)
    wait *= 2;
  ++attempts_;
  return std::min(wait, kLongest);
}
