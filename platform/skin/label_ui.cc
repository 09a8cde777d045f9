#include "platform/skin/label_ui.h"

#include "platform/skin/attribute_parse.h"
#include "platform/skin/paint_manager_ui.h"

CLabelUI::CLabelUI() = default;

LPVOID CLabelUI::GetInterface(LPCTSTR pstrName) {
  if (CDuiString(pstrName) == DUI_CTR_LABEL)
    return this;
  return CControlUI::GetInterface(pstrName);
}

void CLabelUI::SetTextStyle(UINT uStyle) {
  text_style_ = uStyle;
  Invalidate();
}

void CLabelUI::SetTextColor(DWORD dwTextColor) {
  text_color_ = dwTextColor;
  Invalidate();
}

void CLabelUI::SetDisabledTextColor(DWORD dwTextColor) {
  disabled_text_color_ = dwTextColor;
  Invalidate();
}

void CLabelUI::SetFont(int index) {
  font_ = index;
  Invalidate();
}

void CLabelUI::SetTextPadding(RECT rc) {
  text_padding_ = rc;
  Invalidate();
}

void CLabelUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  const std::u16string_view name = pstrName == nullptr ? u"" : pstrName;
  const std::u16string_view value = pstrValue == nullptr ? u"" : pstrValue;
  if (name == u"align") {
    text_style_ &= ~(DT_CENTER | DT_RIGHT);
    if (value.find(u"center") != std::u16string_view::npos) {
      text_style_ |= DT_CENTER;
    } else {
      // Left or right text starts at the top of its padded rectangle; layouts place it with the
      // text padding's top (a 12 in a 40-pixel row puts it beside a 20-pixel icon at 10), and
      // centring it again in what the padding leaves would push it half that padding lower.
      // valign after align brings the vertical centring back.
      text_style_ &= ~(DT_VCENTER | DT_BOTTOM);
      if (value.find(u"right") != std::u16string_view::npos)
        text_style_ |= DT_RIGHT;
    }
  } else if (name == u"valign") {
    text_style_ &= ~(DT_VCENTER | DT_BOTTOM);
    if (value.find(u"center") != std::u16string_view::npos)
      text_style_ |= DT_VCENTER;
    else if (value.find(u"bottom") != std::u16string_view::npos)
      text_style_ |= DT_BOTTOM;
  } else if (name == u"endellipsis") {
    if (skin_attr::ParseBool(value))
      text_style_ |= DT_END_ELLIPSIS;
    else
      text_style_ &= ~DT_END_ELLIPSIS;
  } else if (name == u"multiline" || name == u"wordbreak") {
    if (skin_attr::ParseBool(value)) {
      text_style_ = (text_style_ & ~DT_SINGLELINE) | DT_WORDBREAK;
    } else {
      text_style_ = (text_style_ & ~DT_WORDBREAK) | DT_SINGLELINE;
    }
  } else if (name == u"font") {
    SetFont(skin_attr::ParseInt(value));
  } else if (name == u"textcolor") {
    SetTextColor(skin_attr::ParseColor(value));
  } else if (name == u"disabledtextcolor") {
    SetDisabledTextColor(skin_attr::ParseColor(value));
  } else if (name == u"textpadding") {
    RECT rc{};
    skin_attr::ParseRect(value, &rc);
    SetTextPadding(rc);
  } else if (name == u"showhtml" || name == u"autocalcwidth") {
    // Accepted: texts are drawn plain and widths come from the layout.
  } else {
    CControlUI::SetAttribute(pstrName, pstrValue);
  }
}

SIZE CLabelUI::EstimateSize(SIZE szAvailable) {
  // Without a written height a text control is one line of its font high (plus a little air)
  // in a column, instead of sharing the column's rest with the other controls: a check box's
  // text then stays on the line of its image, and what the column does not need stays empty.
  if (fixed_size_.cy != 0 || manager_ == nullptr)
    return CControlUI::EstimateSize(szAvailable);
  RECT line{0, 0, skin_attr::kMaxCoordinate, 0};
  manager_->DrawText(nullptr, line, u"中", 0, font_, DT_SINGLELINE | DT_CALCRECT);
  return SIZE{Scaled(static_cast<int>(fixed_size_.cx)),
              static_cast<LONG>(line.bottom - line.top) + Scaled(kLineAir)};
}

void CLabelUI::PaintTextWithColor(cairo_t* cr, const CDuiString& text, DWORD color) {
  if (text.IsEmpty() || manager_ == nullptr)
    return;
  const RECT pad = Scaled(text_padding_);
  RECT rc{rc_item_.left + pad.left, rc_item_.top + pad.top, rc_item_.right - pad.right,
          rc_item_.bottom - pad.bottom};
  manager_->DrawText(cr, rc, text, color, font_, text_style_);
}

void CLabelUI::PaintText(cairo_t* cr) {
  if (manager_ == nullptr)
    return;
  DWORD color = text_color_ != 0 ? text_color_ : manager_->GetDefaultFontColor();
  if (!IsEnabled()) {
    color = disabled_text_color_ != 0 ? disabled_text_color_ : manager_->GetDefaultDisabledColor();
  }
  PaintTextWithColor(cr, GetText(), color);
}
