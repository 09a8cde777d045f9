// CButtonUI: a label that can be clicked. It tracks the hot (pointer over it), pushed (button held
// down over it) and disabled states, draws the image and colours of its state, and sends "click"
// when the left button is released over the control it was pressed on.
#pragma once

#include "platform/skin/label_ui.h"

class CButtonUI : public CLabelUI {
 public:
  CButtonUI();

  LPCTSTR GetClass() const override { return u"ButtonUI"; }
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override;

  bool Activate() override;
  void SetEnabled(bool bEnable = true) override;
  void DoEvent(TEventUI& event) override;
  UINT GetState() const { return state_; }

  LPCTSTR GetNormalImage() const { return normal_image_; }
  void SetNormalImage(LPCTSTR pStrImage);
  LPCTSTR GetHotImage() const { return hot_image_; }
  void SetHotImage(LPCTSTR pStrImage);
  LPCTSTR GetPushedImage() const { return pushed_image_; }
  void SetPushedImage(LPCTSTR pStrImage);
  LPCTSTR GetDisabledImage() const { return disabled_image_; }
  void SetDisabledImage(LPCTSTR pStrImage);
  void SetHotTextColor(DWORD dwColor) { hot_text_color_ = dwColor; }
  void SetPushedTextColor(DWORD dwColor) { pushed_text_color_ = dwColor; }
  void SetHotBkColor(DWORD dwColor) { hot_bk_color_ = dwColor; }

  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void PaintBkColor(cairo_t* cr) override;
  void PaintStatusImage(cairo_t* cr) override;
  void PaintText(cairo_t* cr) override;

 protected:
  UINT state_ = 0;
  CDuiString normal_image_;
  CDuiString hot_image_;
  CDuiString hot_fore_image_;
  CDuiString pushed_image_;
  CDuiString pushed_fore_image_;
  CDuiString focused_image_;
  CDuiString disabled_image_;
  DWORD hot_text_color_ = 0;
  DWORD pushed_text_color_ = 0;
  DWORD focused_text_color_ = 0;
  DWORD hot_bk_color_ = 0;
  DWORD pushed_bk_color_ = 0;
};
