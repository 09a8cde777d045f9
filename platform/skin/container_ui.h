// CContainerUI: a control that holds child controls, owns them, and lays them out inside its
// rectangle less its inset. The plain container gives every child the whole inner rectangle;
// the vertical, horizontal and tab layouts derive from it. Floating children (float="true") are
// placed by their pos: left and top from the container's left and top edges, or, when negative,
// from its right and bottom edges, with their fixed size.
//
// Ownership: Add and AddAt take the (heap-allocated) child; Remove and RemoveAll delete children
// unless told not to (when the container is in a window, deletion waits until the window's
// current message is done, so a control may remove itself from inside its own handler).
#pragma once

#include <memory>
#include <vector>

#include "platform/skin/control_ui.h"

class CScrollBarUI;

class CContainerUI : public CControlUI {
 public:
  CContainerUI();
  ~CContainerUI() override;

  LPCTSTR GetClass() const override { return u"ContainerUI"; }
  LPVOID GetInterface(LPCTSTR pstrName) override;

  CControlUI* GetItemAt(int iIndex) const;
  int GetItemIndex(CControlUI* pControl) const;
  // Moves a child to another index; false when it is no child or the index is out of range.
  virtual bool SetItemIndex(CControlUI* pControl, int iNewIndex);
  int GetCount() const { return static_cast<int>(items_.size()); }
  virtual bool Add(CControlUI* pControl);
  virtual bool AddAt(CControlUI* pControl, int iIndex);
  virtual bool Remove(CControlUI* pControl, bool bDoNotDestroy = false);
  virtual bool RemoveAt(int iIndex, bool bDoNotDestroy = false);
  virtual void RemoveAll();
  // The first descendant with that name (this container's subtree only), or null.
  CControlUI* FindSubControl(LPCTSTR pstrSubControlName);

  RECT GetInset() const { return inset_; }
  void SetInset(RECT rcInset);
  int GetChildPadding() const { return child_padding_; }
  void SetChildPadding(int iPadding);
  bool IsMouseChildEnabled() const { return mouse_child_enabled_; }
  void SetMouseChildEnabled(bool bEnable = true) { mouse_child_enabled_ = bEnable; }

  void SetVisible(bool bVisible = true) override;
  void SetInternVisible(bool bVisible = true) override;
  void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
  CControlUI* FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void DoPaint(cairo_t* cr, const RECT& rcPaint) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

  // Vertical scrolling (the horizontal bar is accepted in layouts but not drawn).
  void EnableScrollBar(bool bEnableVertical = true, bool bEnableHorizontal = false);
  CScrollBarUI* GetVerticalScrollBar() const { return vscroll_.get(); }
  SIZE GetScrollPos() const;
  SIZE GetScrollRange() const;
  void SetScrollPos(SIZE szPos);
  void LineUp();
  void LineDown();
  void PageUp();
  void PageDown();

 protected:
  // Places a floating child from its pos and fixed size.
  void SetFloatPos(CControlUI* pControl);
  // Shows the vertical scroll bar when cyRequired exceeds the inner height; true when that
  // changed the space left for the children (the caller lays out again).
  bool ProcessScrollBar(RECT rc, int cyRequired);
  // The inner rectangle: the item less the inset and a shown scroll bar.
  RECT InnerRect() const;

  std::vector<std::unique_ptr<CControlUI>> items_;
  RECT inset_{};
  int child_padding_ = 0;
  bool mouse_child_enabled_ = true;
  // The window's default scroll bar style, then the container's own (vscrollbarstyle) over it.
  void StyleScrollBar();

  std::unique_ptr<CScrollBarUI> vscroll_;
  bool vscroll_styled_ = false;
  CDuiString vscroll_style_;
};
