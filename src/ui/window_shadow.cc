/*
 * Creates the shadow popup, keeps it fitted around its owner and suppresses the standard window
 * frame. HandleMessage looks each message up in a shared table; a handler that leaves `handled`
 * set ends it there, otherwise the paint manager and then default processing get it. OnCreate has
 * to prepare the paint manager before the layout can be drawn. Size messages lead to FitToOwner,
 * which takes the owner's current rectangle and guards against its own resizing.
 */
#include "src/ui/window_shadow.h"

#include "platform/skin/dialog_builder.h"
#include "platform/skin/window_impl_base.h"

namespace kelvo::ui {
namespace {

constexpr DWORD kShadowStyle = 0x80080000;    // WS_POPUP | WS_SYSMENU
constexpr DWORD kShadowExStyle = 0x08000080;  // WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW

}  // namespace

HWND WindowShadow::CreateFor(HWND owner) {
  // Set before Create, because messages sent during creation can already reach FitToOwner.
  owner_ = owner;
  HWND hwnd = Create(owner, u"shadow", kShadowStyle, kShadowExStyle);
  // The style has no WS_VISIBLE, so the window is shown here, without activation.
  if (hwnd != nullptr)
    ShowWindow(true, false);
  return hwnd;
}

const WindowShadow::MessageTable& WindowShadow::Messages() {
  static const MessageTable table{
      {WM_CREATE, &WindowShadow::OnCreate},
      {WM_DESTROY, &WindowShadow::OnDestroy},
      {WM_ERASEBKGND, &WindowShadow::OnEraseBackground},
      {WM_SIZE, &WindowShadow::OnSize},
      {WM_NCPAINT, &WindowShadow::OnNcPaint},
      {WM_NCACTIVATE, &WindowShadow::OnNcActivate},
      {WM_NCCALCSIZE, &WindowShadow::OnNcCalcSize},
      {WM_NCHITTEST, &WindowShadow::OnNcHitTest},
      {WM_SYSCOMMAND, &WindowShadow::OnSysCommand},
      {WM_GETMINMAXINFO, &WindowShadow::OnGetMinMaxInfo},
  };
  return table;
}

LRESULT WindowShadow::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  const MessageTable& table = Messages();
  if (const auto it = table.find(uMsg); it != table.end()) {
    bool handled = true;
    const LRESULT result = (this->*(it->second))(wParam, lParam, handled);
    if (handled)
      return result;
  }
  LRESULT result = 0;
  if (paint_manager_.MessageHandler(uMsg, wParam, lParam, result))
    return result;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

LRESULT WindowShadow::OnCreate(WPARAM, LPARAM, bool& handled) {
  const auto style = static_cast<DWORD>(GetWindowLongW(hwnd_, GWL_STYLE));
  // Turns 0x80080000 into 0x86080000: no caption, and drawing clipped against siblings and
  // children.
  SetWindowLongW(hwnd_, GWL_STYLE,
                 static_cast<LONG>((style & ~WS_CAPTION) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
  paint_manager_.Init(hwnd_);
  CDialogBuilder builder;
  CControlUI* root = builder.Create(u"shadow.xml", nullptr, nullptr, &paint_manager_);
  // If the layout cannot be built the window is still created, only without content.
  if (root != nullptr)
    paint_manager_.AttachDialog(root);
  paint_manager_.AddNotifier(this);
  handled = true;
  return 0;
}

LRESULT WindowShadow::OnDestroy(WPARAM, LPARAM, bool& handled) {
  paint_manager_.RemoveNotifier(this);
  handled = true;
  return 0;
}

LRESULT WindowShadow::OnEraseBackground(WPARAM, LPARAM, bool& handled) {
  handled = true;
  // Reporting the background as erased keeps the system from filling it before each paint.
  return 1;
}

LRESULT WindowShadow::OnSize(WPARAM, LPARAM, bool& handled) {
  FitToOwner();
  // Passed on so that the paint manager also learns the new size.
  handled = false;
  return 0;
}

void WindowShadow::FitToOwner() {
  if (hwnd_ == nullptr || owner_ == nullptr || fitting_)
    return;
  // MoveWindow can send WM_SIZE before it returns; the flag ends that nested call at the check
  // above instead of recursing.
  fitting_ = true;
  RECT owner_rect{};
  GetWindowRect(owner_, &owner_rect);
  const SIZE round = paint_manager_.GetRoundCorner();
  if (!IsIconic(hwnd_) && (round.cx != 0 || round.cy != 0)) {
    HRGN region = CreateRoundRectRgn(0, 0, owner_rect.right - owner_rect.left + 1,
                                     owner_rect.bottom - owner_rect.top + 1, round.cx, round.cy);
    // After a successful call the system owns the region, so it is deleted here only on failure.
    if (region != nullptr && SetWindowRgn(hwnd_, region, TRUE) == 0)
      DeleteObject(region);
  }
  // An owner at (100, 100), 800 by 600, gives a shadow at (95, 97), 810 by 610.
  MoveWindow(hwnd_, owner_rect.left - kShadowLeft, owner_rect.top - kShadowTop,
             owner_rect.right - owner_rect.left + kShadowLeft + kShadowRight,
             owner_rect.bottom - owner_rect.top + kShadowTop + kShadowBottom, TRUE);
  fitting_ = false;
}

LRESULT WindowShadow::OnNcPaint(WPARAM, LPARAM, bool& handled) {
  handled = true;
  return 0;
}

LRESULT WindowShadow::OnNcActivate(WPARAM wParam, LPARAM, bool& handled) {
  handled = !IsIconic(hwnd_);
  return wParam == 0 ? TRUE : FALSE;
}

LRESULT WindowShadow::OnNcCalcSize(WPARAM, LPARAM, bool& handled) {
  handled = true;
  // Leaving the proposed rectangle unchanged makes the whole window client area, so no frame is
  // reserved.
  return 0;
}

LRESULT WindowShadow::OnNcHitTest(WPARAM, LPARAM lParam, bool& handled) {
  handled = true;
  POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  // Hit-test messages carry screen coordinates, while the skin test gets client ones.
  ScreenToClient(hwnd_, &pt);
  return HitTestSkinWindow(hwnd_, paint_manager_, pt);
}

LRESULT WindowShadow::OnSysCommand(WPARAM wParam, LPARAM lParam, bool& handled) {
  handled = true;
  // The system uses the low four bits itself: 0xF063 still means SC_CLOSE (0xF060).
  if ((wParam & 0xFFF0) == SC_CLOSE) {
    Close(1);
    return 0;
  }
  CWindowWnd::HandleMessage(WM_SYSCOMMAND, wParam, lParam);
  return 1;
}

LRESULT WindowShadow::OnGetMinMaxInfo(WPARAM, LPARAM lParam, bool& handled) {
  auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
  MONITORINFO monitor;
  GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &monitor);
  RECT work = monitor.rcWork;
  OffsetRect(&work, -work.left, -work.top);
  // The margins hang over the work area: one of 1920 by 1040 gives a size of 1930 by 1050.
  info->ptMaxPosition = POINT{-kShadowLeft, -kShadowTop};
  info->ptMaxSize =
      POINT{work.right + kShadowLeft + kShadowRight, work.bottom + kShadowTop + kShadowBottom};
  handled = false;
  return 0;
}

}  // namespace kelvo::ui
