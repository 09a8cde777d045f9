// CLabelUI: a control that shows one line of text in its rectangle less the text padding, aligned
// left (default), centred or right and vertically centred, with an ellipsis at the end when asked
// (endellipsis) and the text does not fit. align="left" or "right" also puts the text at the top
// of that rectangle (valign brings centring back). Without a written height it is one line high
// in a vertical layout.
#pragma once

#include "platform/skin/control_ui.h"

class CLabelUI : public CControlUI {
 public:
  CLabelUI();

  LPCTSTR GetClass() const override { return u"LabelUI"; }
  LPVOID GetInterface(LPCTSTR pstrName) override;

  UINT GetTextStyle() const { return text_style_; }
  void SetTextStyle(UINT uStyle);
  DWORD GetTextColor() const { return text_color_; }
  void SetTextColor(DWORD dwTextColor);
  DWORD GetDisabledTextColor() const { return disabled_text_color_; }
  void SetDisabledTextColor(DWORD dwTextColor);
  int GetFont() const { return font_; }
  void SetFont(int index);
  RECT GetTextPadding() const { return text_padding_; }
  void SetTextPadding(RECT rc);

  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  SIZE EstimateSize(SIZE szAvailable) override;
  void PaintText(cairo_t* cr) override;

 protected:
  // Space above and below the line of a text control without a written height, at 96 dpi.
  static constexpr int kLineAir = 4;

  // Draws the text in the given colour (buttons and options pick it by state).
  void PaintTextWithColor(cairo_t* cr, const CDuiString& text, DWORD color);

  UINT text_style_ = DT_VCENTER | DT_SINGLELINE;
  DWORD text_color_ = 0;
  DWORD disabled_text_color_ = 0;
  int font_ = -1;
  RECT text_padding_{};
};
