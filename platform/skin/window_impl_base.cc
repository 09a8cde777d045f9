#include "platform/skin/window_impl_base.h"

#include <cmath>

#include "platform/skin/dialog_builder.h"

// The handled flag starts as TRUE, so a handler that does not touch it consumes the message and
// its return value is the answer. An override that only wants to watch a message must set the flag
// to FALSE or call the base handler that does.
LRESULT WindowImplBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  BOOL handled = TRUE;
  switch (uMsg) {
    case WM_CREATE:
      result = OnCreate(uMsg, wParam, lParam, handled);
      break;
    case WM_CLOSE:
      result = OnClose(uMsg, wParam, lParam, handled);
      break;
    case WM_DESTROY:
      result = OnDestroy(uMsg, wParam, lParam, handled);
      break;
    case WM_MOVE:
      result = OnMove(uMsg, wParam, lParam, handled);
      break;
    case WM_SIZE:
      result = OnSize(uMsg, wParam, lParam, handled);
      break;
    case WM_SHOWWINDOW:
      result = OnVisibleChanged(uMsg, wParam, lParam, handled);
      break;
    case WM_NCACTIVATE:
      result = OnNcActivate(uMsg, wParam, lParam, handled);
      break;
    case WM_NCCALCSIZE:
      result = OnNcCalcSize(uMsg, wParam, lParam, handled);
      break;
    case WM_NCPAINT:
      result = OnNcPaint(uMsg, wParam, lParam, handled);
      break;
    case WM_NCHITTEST:
      result = OnNcHitTest(uMsg, wParam, lParam, handled);
      break;
    case WM_GETMINMAXINFO:
      result = OnGetMinMaxInfo(uMsg, wParam, lParam, handled);
      break;
    case WM_SYSCOMMAND:
      result = OnSysCommand(uMsg, wParam, lParam, handled);
      break;
    case WM_MOUSEWHEEL:
      result = OnMouseWheel(uMsg, wParam, lParam, handled);
      break;
    case WM_MOUSEMOVE:
      result = OnMouseMove(uMsg, wParam, lParam, handled);
      break;
    case WM_LBUTTONDOWN:
      result = OnLButtonDown(uMsg, wParam, lParam, handled);
      break;
    case WM_LBUTTONUP:
      result = OnLButtonUp(uMsg, wParam, lParam, handled);
      break;
    case WM_CHAR:
      result = OnChar(uMsg, wParam, lParam, handled);
      break;
    case WM_KEYDOWN:
      result = OnKeyDown(uMsg, wParam, lParam, handled);
      break;
    case WM_SETFOCUS:
      result = OnSetFocus(uMsg, wParam, lParam, handled);
      break;
    case WM_KILLFOCUS:
      result = OnKillFocus(uMsg, wParam, lParam, handled);
      break;
    // Messages without a case of their own count as declined, so they reach HandleCustomMessage
    // just like those a handler passed on.
    default:
      handled = FALSE;
      break;
  }
  if (handled)
    return result;
  // The flag is set back to TRUE because the step before left it FALSE. An override of
  // HandleCustomMessage must therefore clear it for each message it does not answer, or the paint
  // manager and default processing never see that message.
  handled = TRUE;
  result = HandleCustomMessage(uMsg, wParam, lParam, handled);
  if (handled)
    return result;
  if (paint_manager_.MessageHandler(uMsg, wParam, lParam, result))
    return result;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

// An override should call this one first: until it returns, the paint manager has no window and no
// controls. It gives 0 to let the creation go on and -1 to refuse it.
LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  const auto style = static_cast<DWORD>(GetWindowLongW(hwnd_, GWL_STYLE));
  SetWindowLongW(hwnd_, GWL_STYLE,
                 static_cast<LONG>((style & ~WS_CAPTION) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
  // The paint manager is bound to the window before the builder runs, since the builder is handed
  // that paint manager while it creates the controls.
  paint_manager_.Init(hwnd_);
  paint_manager_.AddPreMessageFilter(this);
  CDialogBuilder builder;
  const CDuiString skin = GetSkinFile();
  CControlUI* root = builder.Create(skin, nullptr, this, &paint_manager_);
  if (root == nullptr) {
    // No layout, no window: refusing WM_CREATE makes the creation fail cleanly.
    bHandled = TRUE;
    // After -1 the system destroys the window and CreateWindowExW returns null. The resulting
    // WM_NCDESTROY runs OnFinalMessage, which takes out the filter added above.
    return -1;
  }
  paint_manager_.AttachDialog(root);
  paint_manager_.AddNotifier(this);
  // InitWindow comes last so that an override finds the control tree attached and notifications
  // connected.
  InitWindow();
  bHandled = TRUE;
  return 0;
}

// Declining WM_CLOSE lets default processing destroy the window. An override that keeps the flag
// TRUE keeps the window open.
LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnMove(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

// Cuts the window to its rounded outline again after each size change, because a region has a
// fixed size and does not follow the window. It then declines the message, so that the paint
// manager can act on the new size too. A minimised window is skipped, as its rectangle is not that
// of the layout.
LRESULT WindowImplBase::OnSize(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  const SIZE round = paint_manager_.Scale(paint_manager_.GetRoundCorner());
  if (!IsIconic(hwnd_) && (round.cx != 0 || round.cy != 0)) {
    RECT rc{};
    GetWindowRect(hwnd_, &rc);
    // CreateRoundRectRgn leaves out the right and bottom edges, hence the added 1: a window of 800
    // by 600 asks for 801 by 601. The coordinates start at 0 because a window region is relative
    // to the window's own corner.
    HRGN region = CreateRoundRectRgn(0, 0, rc.right - rc.left + 1, rc.bottom - rc.top + 1, round.cx,
                                     round.cy);
    // The window owns the region once it is set; only a refused region is ours to free.
    if (region != nullptr && SetWindowRgn(hwnd_, region, TRUE) == 0)
      DeleteObject(region);
  }
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnVisibleChanged(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

// Unless the window is minimised, the message stops here, so default processing does not draw a
// standard title bar over the skin. For a deactivation (wParam 0) the answer must be TRUE, as
// FALSE would block the change; for an activation the result is ignored.
LRESULT WindowImplBase::OnNcActivate(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
  if (IsIconic(hwnd_))
    bHandled = FALSE;
  return wParam == 0 ? TRUE : FALSE;
}

// The flag stays TRUE, so default processing cannot reserve room for a frame; 0 accepts the
// proposed window rectangle as the client rectangle.
LRESULT WindowImplBase::OnNcCalcSize(UINT, WPARAM, LPARAM, BOOL& /*bHandled*/) {
  // The whole window is client area.
  return 0;
}

// Consumed without drawing, which keeps the default frame off the skin.
LRESULT WindowImplBase::OnNcPaint(UINT, WPARAM, LPARAM, BOOL& /*bHandled*/) {
  return 0;
}

// Tests the borders first and the caption second, so the top edge of the caption band still
// resizes. A maximised window skips the borders and can only give HTCAPTION or HTCLIENT.
LRESULT HitTestSkinWindow(HWND hwnd, CPaintManagerUI& paint_manager, POINT pt) {
  // The point and the controls are in window pixels; the size box and caption are layout values.
  RECT client{};
  GetClientRect(hwnd, &client);
  if (!IsZoomed(hwnd)) {
    // The four values are border widths, not a rectangle. With 4 on each side and a client width
    // of 800, x from 0 to 3 is the left border and x above 796 the right one. Corners are tested
    // before plain edges, since a corner point satisfies both.
    const RECT box = paint_manager.Scale(paint_manager.GetSizeBox());
    if (pt.y < client.top + box.top) {
      if (pt.x < client.left + box.left)
        return HTTOPLEFT;
      if (pt.x > client.right - box.right)
        return HTTOPRIGHT;
      return HTTOP;
    }
    if (pt.y > client.bottom - box.bottom) {
      if (pt.x < client.left + box.left)
        return HTBOTTOMLEFT;
      if (pt.x > client.right - box.right)
        return HTBOTTOMRIGHT;
      return HTBOTTOM;
    }
    if (pt.x < client.left + box.left)
      return HTLEFT;
    if (pt.x > client.right - box.right)
      return HTRIGHT;
  }
  // Here left and right are insets from the client's sides, while top and bottom are y positions.
  // With {0, 0, 0, 32} the band covers the full width for y from 0 to 31.
  const RECT caption = paint_manager.Scale(paint_manager.GetCaptionRect());
  if (pt.x >= client.left + caption.left && pt.x < client.right - caption.right &&
      pt.y >= caption.top && pt.y < caption.bottom) {
    // Buttons and options in the band must stay client area, or a press on them would drag the
    // window instead of clicking. The class name is compared exactly, so a control reporting
    // another name counts as caption. A point with no control under it is client area.
    CControlUI* control = paint_manager.FindControl(pt);
    if (control != nullptr && CDuiString(control->GetClass()) != u"ButtonUI" &&
        CDuiString(control->GetClass()) != u"OptionUI") {
      return HTCAPTION;
    }
  }
  return HTCLIENT;
}

LRESULT WindowImplBase::HitTestClientPoint(POINT pt) {
  return HitTestSkinWindow(hwnd_, paint_manager_, pt);
}

LRESULT WindowImplBase::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& /*bHandled*/) {
  // The message carries screen coordinates. The macros keep the sign, which matters on a monitor
  // left of or above the primary one, where coordinates are negative.
  POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ScreenToClient(hwnd_, &pt);
  return HitTestClientPoint(pt);
}

LRESULT WindowImplBase::OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
  auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
  MONITORINFO monitor;
  GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT& work = monitor.rcWork;
  // Maximised: the work area of the window's monitor. The maximised position counts from the
  // work area's corner (the window layer adds it), so a panel on the top or left edge is not
  // stepped over twice.
  info->ptMaxPosition = POINT{0, 0};
  info->ptMaxSize = POINT{work.right - work.left, work.bottom - work.top};
  const double scale = paint_manager_.GetScale();
  const SIZE min = paint_manager_.GetMinInfo();
  if (min.cx > 0 && min.cy > 0) {
    info->ptMinTrackSize = POINT{static_cast<LONG>(std::lround(min.cx * scale)),
                                 static_cast<LONG>(std::lround(min.cy * scale))};
  }
  const SIZE max = paint_manager_.GetMaxInfo();
  if (max.cx > 0 && max.cy > 0) {
    info->ptMaxTrackSize = POINT{static_cast<LONG>(std::lround(max.cx * scale)),
                                 static_cast<LONG>(std::lround(max.cy * scale))};
  }
  bHandled = FALSE;
  return 0;
}

// Goes straight to the base class and keeps the flag TRUE, so neither HandleCustomMessage nor the
// paint manager sees system commands. To intercept one, override this method.
LRESULT WindowImplBase::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& /*bHandled*/) {
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

LRESULT WindowImplBase::OnMouseWheel(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnMouseMove(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnChar(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnKeyDown(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnSetFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnKillFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

// Runs after the window is gone and hwnd_ is null. An override should still call it, or the paint
// manager keeps pointers to this object as filter and notifier.
void WindowImplBase::OnFinalMessage(HWND /*hWnd*/) {
  paint_manager_.RemovePreMessageFilter(this);
  paint_manager_.RemoveNotifier(this);
}

void WindowImplBase::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_CLICK)
    OnClick(msg);
}

// Buttons are recognised by their name in the layout; other names are ignored, so an override can
// handle its own and pass the rest here. Close only posts its message, whereas the system commands
// are sent and have been processed by OnSysCommand when this returns.
void WindowImplBase::OnClick(TNotifyUI& msg) {
  if (msg.pSender == nullptr)
    return;
  const CDuiString name = msg.pSender->GetName();
  if (name == u"closebtn")
    Close(IDOK);
  else if (name == u"minbtn")
    SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  else if (name == u"maxbtn")
    SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  else if (name == u"restorebtn")
    SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
}

// The base supplies no control classes of its own; a derived window overrides this to create them
// for the builder.
CControlUI* WindowImplBase::CreateControl(LPCTSTR /*pstrClass*/) {
  return nullptr;
}

// This is the filter registered in OnCreate, called by the paint manager and not by HandleMessage.
// It lets everything pass.
LRESULT WindowImplBase::MessageHandler(UINT, WPARAM, LPARAM, bool& bHandled) {
  bHandled = false;
  return 0;
}
