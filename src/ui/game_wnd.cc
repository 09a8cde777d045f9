/*
 * Dresses a game window on top of the base class: once the base has built the layout, the native
 * frame styles go and a separate shadow window is made, which then follows each move, size change
 * and change of visibility. The handlers that drive the shadow first check that it exists, since
 * shadow_ stays empty when the skin wants none or its creation failed. The window's state can
 * change through the skin's buttons in Notify or through a system command, so both paths end in
 * ShowMaximizedButtons.
 */
#include "src/ui/game_wnd.h"

void CGameWnd::ShowControl(LPCTSTR name, bool show) {
  if (CControlUI* control = paint_manager_.FindControl(name))
    control->SetVisible(show);
}

void CGameWnd::ShowMaximizedButtons(bool maximized) {
  ShowControl(u"maxbtn", !maximized);
  ShowControl(u"restorebtn", maximized);
}

LRESULT CGameWnd::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // Drops the caption and frame, builds the layout and calls InitWindow.
  const LRESULT result = WindowImplBase::OnCreate(uMsg, wParam, lParam, bHandled);
  // A non-zero result from the base ends creation here, before the styles or the shadow are
  // touched.
  if (result != 0)
    return result;
  const auto style = static_cast<DWORD>(GetWindowLongW(hwnd_, GWL_STYLE));
  // The clip styles keep this window's own painting off its child and sibling windows.
  SetWindowLongW(hwnd_, GWL_STYLE,
                 static_cast<LONG>((style & ~(WS_CAPTION | WS_THICKFRAME)) | WS_CLIPSIBLINGS |
                                   WS_CLIPCHILDREN));
  if (paint_manager_.HasWindowShadow()) {
    auto shadow = std::make_unique<kelvo::ui::WindowShadow>();
    // Only a shadow whose window was really created is kept; otherwise the local pointer destroys
    // it and shadow_ stays null.
    if (shadow->CreateFor(hwnd_) != nullptr)
      shadow_ = std::move(shadow);
  }
  bHandled = TRUE;
  return 0;
}

LRESULT CGameWnd::OnMove(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  if (paint_manager_.HasWindowShadow() && shadow_ && shadow_->GetHWND() != nullptr) {
    RECT window{};
    GetWindowRect(hwnd_, &window);
    // Only the position changes here, shifted by the shadow's left and top margins; OnSize
    // forwards size changes.
    SetWindowPos(shadow_->GetHWND(), nullptr, window.left - kelvo::ui::kShadowLeft,
                 window.top - kelvo::ui::kShadowTop, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return 0;
}

LRESULT CGameWnd::OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // The base gives the window the layout's round corners (none here), not when minimised.
  WindowImplBase::OnSize(uMsg, wParam, lParam, bHandled);
  if (paint_manager_.HasWindowShadow() && shadow_ && shadow_->GetHWND() != nullptr)
    ::SendMessageW(shadow_->GetHWND(), WM_SIZE, wParam, lParam);
  bHandled = FALSE;
  return 0;
}

LRESULT CGameWnd::OnVisibleChanged(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  if (paint_manager_.HasWindowShadow() && shadow_ && shadow_->GetHWND() != nullptr)
    ::ShowWindow(shadow_->GetHWND(), wParam != 0 ? SW_SHOWNOACTIVATE : SW_HIDE);
  return 0;
}

LRESULT CGameWnd::OnGetMinMaxInfo(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
  info->ptMaxSize.y = GetSystemMetrics(SM_CYFULLSCREEN) + GetSystemMetrics(SM_CYDLGFRAME) +
                      GetSystemMetrics(SM_CYCAPTION);
  // The base's maximised placement (the monitor's work area) follows and has the last word.
  return WindowImplBase::OnGetMinMaxInfo(uMsg, wParam, lParam, bHandled);
}

LRESULT CGameWnd::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // Read before the base runs, because the command itself may change the state; the buttons are
  // switched only when the two readings differ.
  const bool was_maximized = IsZoomed(hwnd_) != FALSE;
  const LRESULT result = WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
  bHandled = TRUE;
  // The command may have closed the window, which leaves no state to read.
  if (IsWindow(hwnd_)) {
    const bool maximized = IsZoomed(hwnd_) != FALSE;
    if (maximized != was_maximized)
      ShowMaximizedButtons(maximized);
  }
  return result;
}

void CGameWnd::Notify(TNotifyUI& msg) {
  if (msg.sType != DUI_MSGTYPE_CLICK || msg.pSender == nullptr)
    return;
  const CDuiString name = msg.pSender->GetName();
  if (name == u"minbtn") {
    ::ShowWindow(hwnd_, SW_SHOWMINIMIZED);
  } else if (name == u"maxbtn") {
    ::ShowWindow(hwnd_, SW_SHOWMAXIMIZED);
    // ShowWindow sends no WM_SYSCOMMAND, so OnSysCommand does not see this change and the buttons
    // are switched here.
    ShowMaximizedButtons(true);
  } else if (name == u"restorebtn") {
    // Out of the maximised state first: a maximised window keeps its place otherwise.
    ::ShowWindow(hwnd_, SW_SHOWNORMAL);
    // Restoring goes to the layout's minimum size, centred, and not to the size the window had
    // before it was maximised.
    const SIZE min = paint_manager_.GetMinInfo();
    SetWindowPos(hwnd_, nullptr, 0, 0, min.cx, min.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    CenterWindow();
    ShowMaximizedButtons(false);
  }
}
