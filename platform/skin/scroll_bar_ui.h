// CScrollBarUI: the vertical scroll bar of a container: two arrow buttons, a rail and a thumb,
// each drawn from the images of the bar's style. Scrolling changes the owner's scroll position.
#pragma once

#include "platform/skin/control_ui.h"

class CContainerUI;

class CScrollBarUI : public CControlUI {
 public:
  CScrollBarUI();

  LPCTSTR GetClass() const override { return u"ScrollBarUI"; }
  LPVOID GetInterface(LPCTSTR pstrName) override;

  void SetOwner(CContainerUI* pOwner) { owner_ = pOwner; }
  CContainerUI* GetOwner() const { return owner_; }
  int GetScrollRange() const { return range_; }
  void SetScrollRange(int nRange);
  int GetScrollPos() const { return pos_; }
  void SetScrollPos(int nPos);
  int GetLineSize() const { return line_size_; }

  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void DoEvent(TEventUI& event) override;
  void DoPaint(cairo_t* cr, const RECT& rcPaint) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

  const RECT& GetThumbRect() const { return thumb_; }

 private:
  struct StateImages {
    CDuiString normal, hot, pushed, disabled;
  };
  void PaintPart(cairo_t* cr, const RECT& rc, const StateImages& images, UINT state);
  void Layout();

  CContainerUI* owner_ = nullptr;
  int range_ = 100;
  int pos_ = 0;
  int line_size_ = 8;
  bool show_button1_ = true;
  bool show_button2_ = true;
  RECT button1_{};
  RECT button2_{};
  RECT thumb_{};
  UINT button1_state_ = 0;
  UINT button2_state_ = 0;
  UINT thumb_state_ = 0;
  POINT drag_start_{};
  int drag_start_pos_ = 0;
  StateImages button1_images_, button2_images_, thumb_images_, rail_images_, bk_images_;
};
