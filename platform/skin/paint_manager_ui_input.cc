// CPaintManagerUI's message handling: window messages turned into control events and
// notifications, after the message filters have seen them.

#include "platform/skin/paint_manager_ui.h"
#include "platform/skin/rich_edit_ui.h"
#include "platform/skin/tool_tip_window.h"
#include "platform/win/windows/display/paint_gtk.h"

// ---------------------------------------------------------------------------------------------
// Tooltips.

void CPaintManagerUI::ArmToolTip() {
  // A move over the control whose tip already shows starts no timer, so the tip stays put instead
  // of being shown again. The same goes for a move while a button press is held.
  if (hwnd_ == nullptr || hover_ == nullptr || click_ != nullptr || hover_ == tooltip_control_ ||
      hover_->GetToolTip().IsEmpty())
    return;
  // Every move restarts the delay: the tip shows once the pointer has come to rest.
  SetTimer(hwnd_, kToolTipTimerId, tooltip_delay_ms_, nullptr);
}

void CPaintManagerUI::ShowToolTip() {
  // A window timer keeps firing until killed, so it goes first, ahead of the early returns; one
  // rest of the pointer gives at most one tip.
  KillTimer(hwnd_, kToolTipTimerId);
  // The state is checked again because the hover, a press or the window's visibility may have
  // changed since the timer was set.
  if (hover_ == nullptr || click_ != nullptr || !IsWindowVisible(hwnd_))
    return;
  const CDuiString text = hover_->GetToolTip();
  if (text.IsEmpty())
    return;
  if (!tooltip_)
    tooltip_ = std::make_unique<CToolTipWindow>();
  // ClientToScreen converts in place, so a copy is passed and tooltip_cursor_ stays in client
  // pixels for RefreshToolTip.
  POINT cursor = tooltip_cursor_;
  ClientToScreen(hwnd_, &cursor);
  tooltip_->Show(hwnd_, text, cursor, GetFont(-1), GetScale());
  // When the tip did not come up this stays null, which lets the next move arm the timer for the
  // same control again.
  tooltip_control_ = tooltip_->IsShown() ? hover_ : nullptr;
}

void CPaintManagerUI::RefreshToolTip() {
  if (tooltip_control_ == nullptr || !tooltip_ || !tooltip_->IsShown())
    return;
  const CDuiString text = tooltip_control_->GetToolTip();
  // A text that became empty ends the tip for good: tooltip_control_ is cleared, so a later
  // refresh does nothing until the pointer rests again.
  if (text.IsEmpty()) {
    HideToolTip();
    return;
  }
  POINT cursor = tooltip_cursor_;
  ClientToScreen(hwnd_, &cursor);
  tooltip_->Show(hwnd_, text, cursor, GetFont(-1), GetScale());
}

// Also cancels a delay that is still running, so a tip that has not appeared yet won't appear
// after a click or key.
void CPaintManagerUI::HideToolTip() {
  if (hwnd_ != nullptr)
    KillTimer(hwnd_, kToolTipTimerId);
  if (tooltip_)
    tooltip_->Hide();
  // Left set, this would make ArmToolTip take the tip as still showing and refuse to arm for that
  // control.
  tooltip_control_ = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Messages.

POINT CPaintManagerUI::PointOf(LPARAM lParam) {
  // Controls are in window pixels, as the message's point is: no conversion at any DPI.
  return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

void CPaintManagerUI::SendEvent(CControlUI* pControl,
                                int type,
                                POINT pt,
                                WPARAM wParam,
                                LPARAM lParam) {
  if (pControl == nullptr)
    return;
  TEventUI event;
  event.Type = type;
  event.pSender = pControl;
  event.ptMouse = pt;
  event.wParam = wParam;
  event.lParam = lParam;
  // Keeps the low 16 bits, where mouse messages carry the key flags. A wheel wParam of 0x00780008
  // gives 0x0008 (Ctrl) here, while the delta of 120 stays readable in event.wParam.
  event.wKeyState = static_cast<WORD>(wParam);
  pControl->Event(event);
}

bool CPaintManagerUI::PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  for (size_t i = 0; i < pre_filters_.size(); ++i) {
    bool handled = false;
    const LRESULT result = pre_filters_[i]->MessageHandler(uMsg, wParam, lParam, handled);
    // The first filter that handles the message ends the loop; lRes is left untouched when none
    // does.
    if (handled) {
      lRes = result;
      return true;
    }
  }
  return false;
}

bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  // Without a window (a tree built for measuring or tests) input still works; painting does not.
  const CleanupScope scope(this);

  // Filters see every message first, in the order they were added; by index, since a filter
  // may add or remove filters (a sidebar item deleting itself, for one).
  for (size_t i = 0; i < filters_.size(); ++i) {
    bool handled = false;
    const LRESULT result = filters_[i]->MessageHandler(uMsg, wParam, lParam, handled);
    // A taken message reaches neither later filters nor the switch below, so a filter that takes
    // WM_MOUSEMOVE also keeps hover_ from being updated.
    if (handled) {
      lRes = result;
      return true;
    }
  }

  switch (uMsg) {
    case WM_APP + 1:
      FlushAsyncNotify();
      lRes = 0;
      return true;
    case WM_ERASEBKGND:
      // Nonzero tells Windows the background is done, so nothing is erased ahead of WM_PAINT,
      // which would flicker.
      lRes = 1;
      return true;
    case WM_TIMER:
      if (wParam != kToolTipTimerId)
        return false;
      ShowToolTip();
      lRes = 0;
      return true;
    case WM_SHOWWINDOW:
      if (wParam == FALSE)
        HideToolTip();
      return false;
    case WM_PAINT: {
      if (hwnd_ == nullptr)
        return false;
      RECT client{};
      GetClientRect(hwnd_, &client);
      if (layered_) {
        PAINTSTRUCT ps;
        // The empty BeginPaint/EndPaint pair validates the update region; without it Windows would
        // keep sending WM_PAINT. The drawing itself is done by PaintLayered for the whole client
        // area.
        BeginPaint(hwnd_, &ps);
        EndPaint(hwnd_, &ps);
        PaintLayered(client);
      } else {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd_, &ps);
        cairo_t* cr = CairoFromHdc(dc);
        if (cr != nullptr)
          Render(cr, client, ps.rcPaint);
        // Runs even when no cairo context was obtained, since BeginPaint must be paired.
        EndPaint(hwnd_, &ps);
      }
      lRes = 0;
      return true;
    }
    case WM_SIZE:
      if (root_ && hwnd_ != nullptr) {
        // Layout waits for the next paint, so several size changes in a row cost one layout.
        update_needed_ = true;
        InvalidateRect(hwnd_, nullptr, FALSE);
      }
      return false;
    case WM_MOUSEMOVE: {
      const POINT pt = PointOf(lParam);
      last_mouse_ = pt;
      tooltip_cursor_ = pt;
      CControlUI* target = FindControl(pt);
      if (target != hover_) {
        // Hiding comes before hover_ changes, so the old control's tip and any pending delay are
        // gone before ArmToolTip runs for the new one.
        HideToolTip();
        if (hover_ != nullptr)
          SendEvent(hover_, UIEVENT_MOUSELEAVE, pt, wParam, lParam);
        hover_ = target;
        if (hover_ != nullptr)
          SendEvent(hover_, UIEVENT_MOUSEENTER, pt, wParam, lParam);
      }
      // The events above may have removed or replaced the control under the pointer.
      ArmToolTip();
      // A pressed control keeps the mouse until the button is released.
      if (click_ != nullptr)
        SendEvent(click_, UIEVENT_MOUSEMOVE, pt, wParam, lParam);
      else if (hover_ != nullptr)
        SendEvent(hover_, UIEVENT_MOUSEMOVE, pt, wParam, lParam);
      return false;
    }
    case WM_MOUSELEAVE:
      HideToolTip();
      if (hover_ != nullptr) {
        // hover_ is cleared before the event goes out, so a handler already sees no hovered
        // control. The message carries no point, hence last_mouse_.
        CControlUI* old = hover_;
        hover_ = nullptr;
        SendEvent(old, UIEVENT_MOUSELEAVE, last_mouse_, wParam, lParam);
      }
      return false;
    case WM_LBUTTONDOWN:
    // Windows sends the second press of a double click as this message instead of WM_LBUTTONDOWN,
    // so it must record click_ and capture too, or the release after it would reach no control.
    case WM_LBUTTONDBLCLK: {
      HideToolTip();
      const POINT pt = PointOf(lParam);
      last_mouse_ = pt;
      CControlUI* target = FindControl(pt);
      if (target == nullptr || target->GetManager() != this)
        return false;
      click_ = target;
      SetFocus(target);
      SetCapture();
      // The local target is used because handlers may have removed the control meanwhile; the
      // CleanupScope above keeps it alive until the message is done.
      SendEvent(target, uMsg == WM_LBUTTONDOWN ? UIEVENT_BUTTONDOWN : UIEVENT_DBLCLICK, pt, wParam,
                lParam);
      return false;
    }
    case WM_LBUTTONUP: {
      const POINT pt = PointOf(lParam);
      last_mouse_ = pt;
      // Done before the click_ check, so capture ends even if the pressed control has been
      // forgotten since.
      ReleaseCapture();
      if (click_ == nullptr)
        return false;
      CControlUI* target = click_;
      // Cleared before the event, so a handler finds the press already over. The release goes to
      // the pressed control even if the pointer has left it; pt tells where it happened.
      click_ = nullptr;
      SendEvent(target, UIEVENT_BUTTONUP, pt, wParam, lParam);
      return false;
    }
    case WM_RBUTTONDOWN: {
      HideToolTip();
      const POINT pt = PointOf(lParam);
      last_mouse_ = pt;
      if (CControlUI* target = FindControl(pt))
        SendEvent(target, UIEVENT_RBUTTONDOWN, pt, wParam, lParam);
      return false;
    }
    // The right button records no press and takes no capture: the context menu event goes to
    // whatever control is under the pointer at release, which may differ from the one that got the
    // button down.
    case WM_RBUTTONUP: {
      const POINT pt = PointOf(lParam);
      last_mouse_ = pt;
      if (CControlUI* target = FindControl(pt))
        SendEvent(target, UIEVENT_CONTEXTMENU, pt, wParam, lParam);
      return false;
    }
    case WM_MOUSEWHEEL: {
      HideToolTip();
      POINT pt = PointOf(lParam);  // screen coordinates
      if (hwnd_ != nullptr)
        ScreenToClient(hwnd_, &pt);
      // The wheel goes to the control under the pointer, not the focused one, and counts as taken
      // once such a control exists, whatever it does with the event.
      if (CControlUI* target = FindControl(pt)) {
        SendEvent(target, UIEVENT_SCROLLWHEEL, pt, wParam, lParam);
        lRes = 0;
        return true;
      }
      return false;
    }
    case WM_COMMAND: {
      auto it = edits_.find(reinterpret_cast<HWND>(lParam));
      // lParam is the sending child window and the high word of wParam its notification code:
      // 0x03000065 is EN_CHANGE (0x0300) from child id 0x65. The id is ignored, as edits are
      // looked up by window.
      if (it != edits_.end() && HIWORD(wParam) == EN_CHANGE) {
        it->second->OnHostTextChanged();
        lRes = 0;
        return true;
      }
      return false;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
      if (uMsg == WM_KEYDOWN)
        HideToolTip();
      if (focus_ != nullptr) {
        const int type = uMsg == WM_KEYDOWN ? UIEVENT_KEYDOWN
                         : uMsg == WM_KEYUP ? UIEVENT_KEYUP
                                            : UIEVENT_CHAR;
        TEventUI event;
        event.Type = type;
        event.pSender = focus_;
        // Holds a virtual key for key down and up but a character for WM_CHAR: pressing A without
        // Shift gives 0x41, then 0x61. SendEvent does not fill this field, so the event is built
        // here.
        event.chKey = static_cast<TCHAR>(wParam);
        event.wParam = wParam;
        event.lParam = lParam;
        event.ptMouse = last_mouse_;
        focus_->Event(event);
      }
      return false;
    case WM_DESTROY:
      HideToolTip();
      // The tip window goes while hwnd_ still exists, after HideToolTip has killed the timer on
      // it.
      tooltip_.reset();
      hover_ = click_ = nullptr;
      return false;
    default:
      return false;
  }
}
