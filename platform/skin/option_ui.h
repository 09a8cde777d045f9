// COptionUI: a button with a selected state. A click selects an option of a group (and clears
// the group's other options, so exactly one stays selected once one was) or toggles an option
// without group; "click" is sent first, then "selectchanged" when the state changed. Selected
// options draw their selected image and colours.
#pragma once

#include "platform/skin/button_ui.h"

class COptionUI : public CButtonUI {
 public:
  COptionUI();
  ~COptionUI() override;

  LPCTSTR GetClass() const override { return u"OptionUI"; }
  LPVOID GetInterface(LPCTSTR pstrName) override;

  void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
  bool Activate() override;

  LPCTSTR GetGroup() const { return group_; }
  void SetGroup(LPCTSTR pStrGroupName = nullptr);
  bool IsSelected() const { return selected_; }
  // Sends "selectchanged" when the state changes and bTriggerEvent is set.
  virtual void Selected(bool bSelected, bool bTriggerEvent = true);

  LPCTSTR GetSelectedImage() const { return selected_image_; }
  void SetSelectedImage(LPCTSTR pStrImage);
  void SetSelectedTextColor(DWORD dwTextColor);
  void SetSelectedBkColor(DWORD dwBkColor);

  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void PaintBkColor(cairo_t* cr) override;
  void PaintStatusImage(cairo_t* cr) override;
  void PaintText(cairo_t* cr) override;

 private:
  bool selected_ = false;
  CDuiString group_;
  CDuiString selected_image_;
  CDuiString selected_hot_image_;
  CDuiString selected_pushed_image_;
  DWORD selected_text_color_ = 0;
  DWORD selected_bk_color_ = 0;
};
