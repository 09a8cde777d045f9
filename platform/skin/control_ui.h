// CControlUI: the base of every skin control. A control has a rectangle in its window's client
// coordinates (set by its parent's layout), layout hints (fixed, minimum and maximum size,
// padding, float position), looks (colours, border, images, text) and a name by which the window
// finds it. Controls live on the window's thread; a control belongs to its parent container,
// which deletes it.
//
// Layout attributes are applied in the order they are written; later attributes win. The layout
// values (sizes, padding, borders, corners) are kept as written, at 96 dpi; the rectangle is in
// window pixels, which the layout makes from the written values at the window's DPI (Scaled).
#pragma once

#include <cairo.h>

#include "platform/skin/ui_defs.h"

class CControlUI;
using FINDCONTROLPROC = CControlUI* (*)(CControlUI*, LPVOID);

class CControlUI {
 public:
  CControlUI();
  virtual ~CControlUI();
  CControlUI(const CControlUI&) = delete;
  CControlUI& operator=(const CControlUI&) = delete;

  virtual CDuiString GetName() const { return name_; }
  virtual void SetName(LPCTSTR pstrName);
  virtual LPCTSTR GetClass() const { return u"ControlUI"; }
  // The control itself (cast to the named interface) when it offers it, else null.
  virtual LPVOID GetInterface(LPCTSTR pstrName);
  virtual UINT GetControlFlags() const { return 0; }

  virtual bool Activate();
  virtual CPaintManagerUI* GetManager() const { return manager_; }
  virtual void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true);
  virtual CControlUI* GetParent() const { return parent_; }

  // Text.
  virtual CDuiString GetText() const { return text_; }
  virtual void SetText(LPCTSTR pstrText);

  // Looks.
  DWORD GetBkColor() const { return bk_color_; }
  void SetBkColor(DWORD dwBackColor);
  DWORD GetBorderColor() const { return border_color_; }
  void SetBorderColor(DWORD dwBorderColor);
  int GetBorderSize() const { return border_size_; }
  void SetBorderSize(int nSize);
  RECT GetBorderSizes() const { return border_sizes_; }
  void SetBorderSize(RECT rc);
  SIZE GetBorderRound() const { return border_round_; }
  void SetBorderRound(SIZE cxyRound);
  LPCTSTR GetBkImage() const { return bk_image_; }
  void SetBkImage(LPCTSTR pStrImage);
  LPCTSTR GetForeImage() const { return fore_image_; }
  void SetForeImage(LPCTSTR pStrImage);
  // Draws an image reference ("file" or "file='..' source='..' dest='..' ...") in this control's
  // rectangle; false when the image cannot be found or decoded.
  bool DrawImage(cairo_t* cr, LPCTSTR pStrImage, LPCTSTR pStrModify = nullptr);

  // Position and layout hints.
  virtual const RECT& GetPos() const { return rc_item_; }
  virtual void SetPos(RECT rc, bool bNeedInvalidate = true);
  virtual int GetWidth() const { return rc_item_.right - rc_item_.left; }
  virtual int GetHeight() const { return rc_item_.bottom - rc_item_.top; }
  virtual int GetX() const { return rc_item_.left; }
  virtual int GetY() const { return rc_item_.top; }
  virtual RECT GetPadding() const { return padding_; }
  virtual void SetPadding(RECT rcPadding);
  virtual SIZE GetFixedXY() const { return fixed_xy_; }
  virtual void SetFixedXY(SIZE szXY);
  virtual int GetFixedWidth() const { return fixed_size_.cx; }
  virtual void SetFixedWidth(int cx);
  virtual int GetFixedHeight() const { return fixed_size_.cy; }
  virtual void SetFixedHeight(int cy);
  virtual int GetMinWidth() const { return min_size_.cx; }
  virtual void SetMinWidth(int cx);
  virtual int GetMaxWidth() const { return max_size_.cx; }
  virtual void SetMaxWidth(int cx);
  virtual int GetMinHeight() const { return min_size_.cy; }
  virtual void SetMinHeight(int cy);
  virtual int GetMaxHeight() const { return max_size_.cy; }
  virtual void SetMaxHeight(int cy);
  // The size this control asks of its parent within szAvailable, in window pixels: its fixed
  // size (0 = share).
  virtual SIZE EstimateSize(SIZE szAvailable);
  // A value written at 96 dpi in window pixels at the DPI of this control's window (as written
  // while the control is in no window).
  int Scaled(int value) const;
  RECT Scaled(RECT rc) const;
  SIZE Scaled(SIZE sz) const;

  // Tooltip, tag, user data.
  virtual CDuiString GetToolTip() const { return tooltip_; }
  virtual void SetToolTip(LPCTSTR pstrText);
  virtual UINT_PTR GetTag() const { return tag_; }
  virtual void SetTag(UINT_PTR pTag) { tag_ = pTag; }
  virtual const CDuiString& GetUserData() const { return user_data_; }
  virtual void SetUserData(LPCTSTR pstrText) { user_data_ = pstrText; }

  // State.
  virtual bool IsVisible() const { return visible_ && intern_visible_; }
  virtual void SetVisible(bool bVisible = true);
  // Called by containers when an ancestor shows or hides.
  virtual void SetInternVisible(bool bVisible = true);
  virtual bool IsEnabled() const { return enabled_; }
  virtual void SetEnabled(bool bEnable = true);
  virtual bool IsMouseEnabled() const { return mouse_enabled_; }
  virtual void SetMouseEnabled(bool bEnable = true) { mouse_enabled_ = bEnable; }
  virtual bool IsFocused() const { return focused_; }
  virtual void SetFocus();
  virtual bool IsFloat() const { return float_; }
  virtual void SetFloat(bool bFloat = true);

  virtual CControlUI* FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags);

  void Invalidate();
  bool IsUpdateNeeded() const { return update_needed_; }
  void NeedUpdate();
  void NeedParentUpdate();

  // Called once when the control joins a paint manager's tree (DoInit is the override point).
  virtual void Init();
  virtual void DoInit() {}

  virtual void Event(TEventUI& event);
  virtual void DoEvent(TEventUI& event);

  virtual void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue);
  // Applies "name=\"value\" name2=\"value2\"" in order (also single quotes).
  void ApplyAttributeList(LPCTSTR pstrList);
  void SetAttributeList(LPCTSTR pstrList) { ApplyAttributeList(pstrList); }

  // Painting; rcPaint is the part of the client area being drawn.
  virtual void DoPaint(cairo_t* cr, const RECT& rcPaint);
  virtual void PaintBkColor(cairo_t* cr);
  virtual void PaintBkImage(cairo_t* cr);
  virtual void PaintStatusImage(cairo_t* cr);
  virtual void PaintText(cairo_t* cr);
  virtual void PaintBorder(cairo_t* cr);

 protected:
  CPaintManagerUI* manager_ = nullptr;
  CControlUI* parent_ = nullptr;
  CDuiString name_;
  CDuiString text_;
  CDuiString tooltip_;
  CDuiString user_data_;
  UINT_PTR tag_ = 0;
  bool update_needed_ = true;
  bool visible_ = true;
  bool intern_visible_ = true;
  bool enabled_ = true;
  bool mouse_enabled_ = true;
  bool focused_ = false;
  bool float_ = false;
  bool inited_ = false;
  RECT rc_item_{};
  RECT padding_{};
  SIZE fixed_xy_{};
  SIZE fixed_size_{};
  SIZE min_size_{};
  SIZE max_size_{9999, 9999};
  RECT rc_paint_{};

  DWORD bk_color_ = 0;
  DWORD border_color_ = 0;
  DWORD focus_border_color_ = 0;
  int border_size_ = 0;
  RECT border_sizes_{};
  SIZE border_round_{};
  CDuiString bk_image_;
  CDuiString fore_image_;
};
