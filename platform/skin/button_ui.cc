/*
 * Turns a label into something that can be pressed, with the UISTATE_ bits in state_ as the link
 * between input and drawing. DoEvent changes the bits and asks for a repaint; the paint methods,
 * reached later through the base class's DoPaint, read them to choose images and colours. A press
 * sets the captured bit, moves update the pushed bit while it lasts, and the release clears both
 * and may call Activate, which reports the click to the window.
 */
#include "platform/skin/button_ui.h"

#include "platform/skin/attribute_parse.h"
#include "platform/skin/paint_manager_ui.h"

CButtonUI::CButtonUI() {
  text_style_ = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
}

LPVOID CButtonUI::GetInterface(LPCTSTR pstrName) {
  if (CDuiString(pstrName) == DUI_CTR_BUTTON)
    return this;
  return CLabelUI::GetInterface(pstrName);
}

UINT CButtonUI::GetControlFlags() const {
  // A disabled button reports no flags at all, so it is neither a tab stop nor a control that sets
  // the cursor.
  return IsEnabled() ? (UIFLAG_TABSTOP | UIFLAG_SETCURSOR) : 0;
}

bool CButtonUI::Activate() {
  // The base refuses when the control is hidden or disabled, so no click is sent then. Without a
  // window the call still returns true, but there is nobody to notify.
  if (!CControlUI::Activate())
    return false;
  if (manager_ != nullptr)
    manager_->SendNotify(this, DUI_MSGTYPE_CLICK);
  return true;
}

void CButtonUI::SetEnabled(bool bEnable) {
  CControlUI::SetEnabled(bEnable);
  // Dropping the captured bit cancels a press in progress: the later button-up finds it clear and
  // sends no click. The focus bit is left as it is.
  if (!bEnable)
    state_ &= ~(UISTATE_HOT | UISTATE_PUSHED | UISTATE_CAPTURED);
}

void CButtonUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      if (IsEnabled() && RectContains(rc_item_, event.ptMouse)) {
        state_ |= UISTATE_PUSHED | UISTATE_CAPTURED;
        Invalidate();
      }
      // Returns even when the press was not accepted, so button presses on a disabled button do
      // not bubble to the parent.
      return;
    case UIEVENT_MOUSEMOVE:
      if ((state_ & UISTATE_CAPTURED) != 0) {
        // Kept for the comparison below: a repaint is requested when the pointer crosses the
        // button's edge, not on every move during a press.
        const UINT old = state_;
        if (RectContains(rc_item_, event.ptMouse))
          state_ |= UISTATE_PUSHED;
        else
          state_ &= ~UISTATE_PUSHED;
        if (old != state_)
          Invalidate();
      }
      return;
    case UIEVENT_BUTTONUP:
      if ((state_ & UISTATE_CAPTURED) != 0) {
        // Both bits are cleared before Activate runs, so a click handler that calls GetState()
        // already sees the button as released.
        state_ &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
        Invalidate();
        // Released over the control it was pressed on: that is a click.
        if (RectContains(rc_item_, event.ptMouse))
          Activate();
      }
      return;
    case UIEVENT_MOUSEENTER:
      if (IsEnabled()) {
        state_ |= UISTATE_HOT;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSELEAVE:
      if ((state_ & UISTATE_HOT) != 0) {
        state_ &= ~UISTATE_HOT;
        Invalidate();
      }
      return;
    case UIEVENT_CONTEXTMENU:
      if (manager_ != nullptr)
        manager_->SendNotify(this, DUI_MSGTYPE_MENU, event.wParam, event.lParam);
      return;
    case UIEVENT_SETFOCUS:
      // The focus cases break instead of returning, because the base handler has to see them too:
      // CControlUI keeps its own focused_ flag, which selects the border colour.
      state_ |= UISTATE_FOCUSED;
      break;
    case UIEVENT_KILLFOCUS:
      state_ &= ~UISTATE_FOCUSED;
      break;
    default:
      break;
  }
  CLabelUI::DoEvent(event);
}

void CButtonUI::SetNormalImage(LPCTSTR pStrImage) {
  normal_image_ = pStrImage;
  Invalidate();
}

void CButtonUI::SetHotImage(LPCTSTR pStrImage) {
  hot_image_ = pStrImage;
  Invalidate();
}

void CButtonUI::SetPushedImage(LPCTSTR pStrImage) {
  pushed_image_ = pStrImage;
  Invalidate();
}

void CButtonUI::SetDisabledImage(LPCTSTR pStrImage) {
  disabled_image_ = pStrImage;
  Invalidate();
}

void CButtonUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  // A std::u16string_view must not be built from a null pointer, hence the empty literals.
  const std::u16string_view name = pstrName == nullptr ? u"" : pstrName;
  const std::u16string_view value = pstrValue == nullptr ? u"" : pstrValue;
  if (name == u"normalimage")
    SetNormalImage(pstrValue);
  else if (name == u"hotimage")
    SetHotImage(pstrValue);
  else if (name == u"hotforeimage")
    hot_fore_image_ = pstrValue;
  else if (name == u"pushedimage")
    SetPushedImage(pstrValue);
  else if (name == u"pushedforeimage")
    pushed_fore_image_ = pstrValue;
  else if (name == u"focusedimage")
    focused_image_ = pstrValue;
  else if (name == u"disabledimage")
    SetDisabledImage(pstrValue);
  else if (name == u"hottextcolor")
    hot_text_color_ = skin_attr::ParseColor(value);
  else if (name == u"pushedtextcolor")
    pushed_text_color_ = skin_attr::ParseColor(value);
  else if (name == u"focusedtextcolor")
    focused_text_color_ = skin_attr::ParseColor(value);
  else if (name == u"hotbkcolor")
    hot_bk_color_ = skin_attr::ParseColor(value);
  else if (name == u"pushedbkcolor")
    pushed_bk_color_ = skin_attr::ParseColor(value);
  else
    CLabelUI::SetAttribute(pstrName, pstrValue);
}

void CButtonUI::PaintBkColor(cairo_t* cr) {
  // The base fill reads bk_color_, so the state's colour is lent to that member for one call and
  // the real value put back. A colour of 0 means not set: with pushed and hot both on,
  // pushed_bk_color_ 0 and hot_bk_color_ 0xFF202020, the base sees 0xFF202020.
  const DWORD saved = bk_color_;
  if ((state_ & UISTATE_PUSHED) != 0 && pushed_bk_color_ != 0)
    bk_color_ = pushed_bk_color_;
  else if ((state_ & UISTATE_HOT) != 0 && hot_bk_color_ != 0)
    bk_color_ = hot_bk_color_;
  CControlUI::PaintBkColor(cr);
  bk_color_ = saved;
}

void CButtonUI::PaintStatusImage(cairo_t* cr) {
  // Starts from the normal image and replaces it only with one that is set, so a missing state
  // image falls back instead of leaving a gap. Pushed tries its own image, then the hot one, then
  // normal.
  const CDuiString* image = &normal_image_;
  if (!IsEnabled()) {
    if (!disabled_image_.IsEmpty())
      image = &disabled_image_;
  } else if ((state_ & UISTATE_PUSHED) != 0) {
    if (!pushed_image_.IsEmpty())
      image = &pushed_image_;
    else if (!hot_image_.IsEmpty())
      image = &hot_image_;
  } else if ((state_ & UISTATE_HOT) != 0) {
    if (!hot_image_.IsEmpty())
      image = &hot_image_;
  } else if ((state_ & UISTATE_FOCUSED) != 0) {
    if (!focused_image_.IsEmpty())
      image = &focused_image_;
  }
  if (!image->IsEmpty())
    DrawImage(cr, *image);
  // The foreground goes over the image chosen above. Here the hot variant needs the hot bit
  // itself, and fore_image_ serves when no state image applies.
  if ((state_ & UISTATE_PUSHED) != 0 && !pushed_fore_image_.IsEmpty()) {
    DrawImage(cr, pushed_fore_image_);
  } else if ((state_ & UISTATE_HOT) != 0 && !hot_fore_image_.IsEmpty()) {
    DrawImage(cr, hot_fore_image_);
  } else if (!fore_image_.IsEmpty()) {
    DrawImage(cr, fore_image_);
  }
}

void CButtonUI::PaintText(cairo_t* cr) {
  // The default colours come from the window, so no text can be drawn before the control belongs
  // to one.
  if (manager_ == nullptr)
    return;
  DWORD color = text_color_ != 0 ? text_color_ : manager_->GetDefaultFontColor();
  if (!IsEnabled()) {
    color = disabled_text_color_ != 0 ? disabled_text_color_ : manager_->GetDefaultDisabledColor();
  } else if ((state_ & UISTATE_PUSHED) != 0 && pushed_text_color_ != 0) {
    color = pushed_text_color_;
  } else if ((state_ & UISTATE_HOT) != 0 && hot_text_color_ != 0) {
    color = hot_text_color_;
  } else if ((state_ & UISTATE_FOCUSED) != 0 && focused_text_color_ != 0) {
    color = focused_text_color_;
  }
  PaintTextWithColor(cr, GetText(), color);
}
