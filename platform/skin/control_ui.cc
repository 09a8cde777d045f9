/*
 * Holds what every control shares: rectangle, layout sizes, look, visibility, focus and the links
 * to window and parent. Setters follow one pattern: a change of look calls Invalidate, while a
 * change that affects layout calls NeedParentUpdate, since the parent does the placing. Layout
 * sizes are stored unscaled and converted by Scaled when used. DoPaint stores the visible part in
 * rc_paint_ and then calls the paint hooks, which depend on it. Before SetManager supplies a
 * window, manager_ is null; values can be set, but nothing is drawn.
 */
#include "platform/skin/control_ui.h"

#include <algorithm>

#include "platform/skin/attribute_parse.h"
#include "platform/skin/paint_manager_ui.h"

using skin_attr::ClampOffset;
using skin_attr::ClampSize;
using skin_attr::kMaxCoordinate;
using skin_attr::ParseBool;
using skin_attr::ParseColor;
using skin_attr::ParseInt;
using skin_attr::ParseRect;
using skin_attr::ParseSize;

bool IntersectRects(RECT* out, const RECT& a, const RECT& b) {
  out->left = std::max(a.left, b.left);
  out->top = std::max(a.top, b.top);
  out->right = std::min(a.right, b.right);
  out->bottom = std::min(a.bottom, b.bottom);
  // Right and bottom are exclusive, so rectangles that merely touch do not intersect: one ending
  // at 10 and one starting at 10 give false. On false, out is a zero rectangle, not the inverted
  // one.
  if (out->right <= out->left || out->bottom <= out->top) {
    *out = RECT{};
    return false;
  }
  return true;
}

CControlUI::CControlUI() = default;

CControlUI::~CControlUI() {
  // The window is told of every control that dies while attached, including those deleted without
  // going through a container's RemoveAt.
  if (manager_ != nullptr)
    manager_->ReapObjects(this);
}

void CControlUI::SetName(LPCTSTR pstrName) {
  // Copied before the assignment because the window needs the old name to rename the control.
  // Setting an equal name is not reported.
  const CDuiString old = name_;
  name_ = pstrName;
  if (manager_ != nullptr && !(old == name_))
    manager_->RenameControl(this, old);
}

LPVOID CControlUI::GetInterface(LPCTSTR pstrName) {
  if (CDuiString(pstrName) == DUI_CTR_CONTROL)
    return this;
  // End of the lookup chain: subclasses test their own name and then ask their base, so an unknown
  // name arrives here and gives null.
  return nullptr;
}

bool CControlUI::Activate() {
  // The base only answers whether activation is allowed; subclasses add the effect.
  return IsVisible() && IsEnabled();
}

void CControlUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
  manager_ = pManager;
  parent_ = pParent;
  // Both links are set before Init, so DoInit can use them. With bInit false the links alone
  // change.
  if (bInit && manager_ != nullptr)
    Init();
}

void CControlUI::SetText(LPCTSTR pstrText) {
  if (text_ == CDuiString(pstrText))
    return;
  text_ = pstrText;
  Invalidate();
}

void CControlUI::SetBkColor(DWORD dwBackColor) {
  if (bk_color_ == dwBackColor)
    return;
  bk_color_ = dwBackColor;
  Invalidate();
}

void CControlUI::SetBorderColor(DWORD dwBorderColor) {
  border_color_ = dwBorderColor;
  Invalidate();
}

void CControlUI::SetBorderSize(int nSize) {
  border_size_ = ClampSize(nSize);
  // The uniform and the per-side widths exclude each other, so each setter clears the other.
  // PaintBorder looks at border_size_ first, and per-side widths show only while it is 0.
  border_sizes_ = RECT{};
  Invalidate();
}

void CControlUI::SetBorderSize(RECT rc) {
  border_sizes_ = skin_attr::ClampSizes(rc);
  border_size_ = 0;
  Invalidate();
}

void CControlUI::SetBorderRound(SIZE cxyRound) {
  border_round_ = skin_attr::ClampSizes(cxyRound);
  Invalidate();
}

void CControlUI::SetBkImage(LPCTSTR pStrImage) {
  bk_image_ = pStrImage;
  Invalidate();
}

void CControlUI::SetForeImage(LPCTSTR pStrImage) {
  fore_image_ = pStrImage;
  Invalidate();
}

bool CControlUI::DrawImage(cairo_t* cr, LPCTSTR pStrImage, LPCTSTR pStrModify) {
  // False means nothing could be drawn: no window, no image string, or an image the window does
  // not have. An image that merely lies outside the paint area counts as success.
  if (manager_ == nullptr || pStrImage == nullptr || *pStrImage == 0)
    return false;
  TDrawInfo info = TDrawInfo::Parse(CDuiString(pStrImage));
  // dest is written at 96 dpi like every layout value; source and corner are image pixels.
  if (pStrModify != nullptr && *pStrModify != 0) {
    // The modifier's keys override the image's own (file stays unless the modifier names one).
    TDrawInfo mod = TDrawInfo::Parse(CDuiString(pStrModify));
    if (mod.bHasDest) {
      info.rcDest = mod.rcDest;
      info.bHasDest = true;
    }
    if (mod.bHasSource) {
      info.rcSource = mod.rcSource;
      info.bHasSource = true;
    }
  }
  const TImageInfo* image = manager_->GetImageEx(info.sImageName, info.dwMask);
  if (image == nullptr)
    return false;
  // Without a dest the image fills the whole control.
  RECT dest = rc_item_;
  if (info.bHasDest) {
    const RECT offsets = Scaled(info.rcDest);
    // All four dest values are offsets from the control's top left corner. At scale 1, dest
    // 5,5,25,25 in a control at 100,50 gives 105,55,125,75. Only right and bottom are then limited
    // to the control.
    dest = RECT{rc_item_.left + offsets.left, rc_item_.top + offsets.top,
                rc_item_.left + offsets.right, rc_item_.top + offsets.bottom};
    dest.right = std::min(dest.right, rc_item_.right);
    dest.bottom = std::min(dest.bottom, rc_item_.bottom);
  }
  RECT source{0, 0, image->nX, image->nY};
  if (info.bHasSource)
    source = info.rcSource;
  RECT visible;
  // Only a test for whether drawing is worthwhile; the renderer still gets the full dest, so the
  // image's scaling does not depend on the area being repainted.
  if (!IntersectRects(&visible, dest, rc_paint_))
    return true;
  CRenderEngine::DrawImage(cr, *image, dest, source, info.rcCorner, info.uFade, info.bHole,
                           manager_->GetScale());
  return true;
}

void CControlUI::SetPos(RECT rc, bool bNeedInvalidate) {
  // Layouts of absurd sizes end up far out; drawing needs coordinates it can represent.
  for (LONG* v : {&rc.left, &rc.top, &rc.right, &rc.bottom})
    *v = std::clamp<LONG>(*v, -kMaxCoordinate, kMaxCoordinate);
  // Keeps the rectangle from being inverted: left 80 with right 50 becomes an empty one at 80.
  if (rc.right < rc.left)
    rc.right = rc.left;
  if (rc.bottom < rc.top)
    rc.bottom = rc.top;
  // Invalidate works on rc_item_, so it is called before the change for the area being left and
  // again afterwards for the new one. Containers pass false when placing children.
  if (bNeedInvalidate)
    Invalidate();
  rc_item_ = rc;
  update_needed_ = false;
  if (bNeedInvalidate)
    Invalidate();
}

void CControlUI::SetPadding(RECT rcPadding) {
  padding_ = RECT{ClampOffset(rcPadding.left), ClampOffset(rcPadding.top),
                  ClampOffset(rcPadding.right), ClampOffset(rcPadding.bottom)};
  NeedParentUpdate();
}

void CControlUI::SetFixedXY(SIZE szXY) {
  fixed_xy_ = SIZE{ClampOffset(szXY.cx), ClampOffset(szXY.cy)};
  NeedParentUpdate();
}

void CControlUI::SetFixedWidth(int cx) {
  // A negative size is ignored and the old value stays; the other size setters below do the same.
  if (cx < 0)
    return;
  fixed_size_.cx = ClampSize(cx);
  NeedParentUpdate();
}

void CControlUI::SetFixedHeight(int cy) {
  if (cy < 0)
    return;
  fixed_size_.cy = ClampSize(cy);
  NeedParentUpdate();
}

void CControlUI::SetMinWidth(int cx) {
  if (cx < 0)
    return;
  min_size_.cx = ClampSize(cx);
  NeedParentUpdate();
}

void CControlUI::SetMaxWidth(int cx) {
  if (cx < 0)
    return;
  max_size_.cx = ClampSize(cx);
  NeedParentUpdate();
}

void CControlUI::SetMinHeight(int cy) {
  if (cy < 0)
    return;
  min_size_.cy = ClampSize(cy);
  NeedParentUpdate();
}

void CControlUI::SetMaxHeight(int cy) {
  if (cy < 0)
    return;
  max_size_.cy = ClampSize(cy);
  NeedParentUpdate();
}

SIZE CControlUI::EstimateSize(SIZE /*szAvailable*/) {
  // The available space is ignored here; an override can use it when size depends on content.
  return Scaled(fixed_size_);
}

int CControlUI::Scaled(int value) const {
  // Without a window there is no scale, so values come back unchanged. Results should not be kept
  // across SetManager.
  return manager_ != nullptr ? manager_->Scale(value) : value;
}

RECT CControlUI::Scaled(RECT rc) const {
  return manager_ != nullptr ? manager_->Scale(rc) : rc;
}

SIZE CControlUI::Scaled(SIZE sz) const {
  return manager_ != nullptr ? manager_->Scale(sz) : sz;
}

void CControlUI::SetToolTip(LPCTSTR pstrText) {
  tooltip_ = pstrText;
}

void CControlUI::SetVisible(bool bVisible) {
  if (visible_ == bVisible)
    return;
  // Remembered because changing visible_ need not change IsVisible(), and a new layout is needed
  // only if that did change.
  const bool was_visible = IsVisible();
  visible_ = bVisible;
  // A hidden control must not keep the keyboard focus.
  if (focused_ && !bVisible && manager_ != nullptr)
    manager_->SetFocus(nullptr);
  if (IsVisible() != was_visible)
    NeedParentUpdate();
}

void CControlUI::SetInternVisible(bool bVisible) {
  // Set by the containing control as its own visibility changes. No layout is requested here,
  // unlike in SetVisible.
  intern_visible_ = bVisible;
  if (!bVisible && focused_ && manager_ != nullptr)
    manager_->SetFocus(nullptr);
}

void CControlUI::SetEnabled(bool bEnable) {
  if (enabled_ == bEnable)
    return;
  enabled_ = bEnable;
  Invalidate();
}

void CControlUI::SetFocus() {
  if (manager_ != nullptr)
    manager_->SetFocus(this);
}

void CControlUI::SetFloat(bool bFloat) {
  if (float_ == bFloat)
    return;
  float_ = bFloat;
  NeedParentUpdate();
}

CControlUI* CControlUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
  if ((uFlags & UIFIND_VISIBLE) != 0 && !IsVisible())
    return nullptr;
  if ((uFlags & UIFIND_ENABLED) != 0 && !IsEnabled())
    return nullptr;
  if ((uFlags & UIFIND_HITTEST) != 0 &&
      (!mouse_enabled_ || !RectContains(rc_item_, *static_cast<POINT*>(pData)))) {
    return nullptr;
  }
  // The flags only filter; the callback decides whether this control is the match.
  return Proc(this, pData);
}

void CControlUI::Invalidate() {
  if (!IsVisible() || manager_ == nullptr)
    return;
  RECT invalid = rc_item_;
  // Clip to every ancestor: a scrolled-out child paints nothing.
  for (CControlUI* p = parent_; p != nullptr; p = p->GetParent()) {
    RECT clipped;
    if (!IntersectRects(&clipped, invalid, p->GetPos()))
      return;
    invalid = clipped;
  }
  manager_->Invalidate(invalid);
}

void CControlUI::NeedUpdate() {
  // A hidden control takes no part in layout, so the request is dropped.
  if (!IsVisible())
    return;
  update_needed_ = true;
  Invalidate();
  if (manager_ != nullptr)
    manager_->NeedUpdate();
}

void CControlUI::NeedParentUpdate() {
  // Asks the parent because moving or resizing this control can shift its siblings. It also works
  // for a control that has just been hidden, whose own NeedUpdate would return at once.
  if (parent_ != nullptr) {
    parent_->NeedUpdate();
    parent_->Invalidate();
  } else {
    NeedUpdate();
  }
  if (manager_ != nullptr)
    manager_->NeedUpdate();
}

void CControlUI::Init() {
  if (inited_)
    return;
  // Set before DoInit, so an Init call made from inside it does nothing.
  inited_ = true;
  DoInit();
}

void CControlUI::Event(TEventUI& event) {
  DoEvent(event);
}

void CControlUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_SETFOCUS) {
    focused_ = true;
    Invalidate();
    // Focus events stop here: if they bubbled, every ancestor would mark itself as focused too.
    return;
  }
  if (event.Type == UIEVENT_KILLFOCUS) {
    focused_ = false;
    Invalidate();
    return;
  }
  // Everything else bubbles to the parent (wheel scrolling reaches the scrolling container).
  if (parent_ != nullptr)
    parent_->DoEvent(event);
}

void CControlUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  const std::u16string_view name = pstrName == nullptr ? u"" : pstrName;
  const std::u16string_view value = pstrValue == nullptr ? u"" : pstrValue;
  RECT rc{};
  if (name == u"pos") {
    // Left and top place a floating control (negative values count from the parent's right and
    // bottom edges); right - left and bottom - top are its size.
    ParseRect(value, &rc);
    // Example: pos -80,10,-20,34 gives the offset -80,10 and the size 60 by 24. Since width and
    // height write the same fixed_size_, whichever attribute is applied last wins.
    fixed_xy_ = SIZE{rc.left, rc.top};
    fixed_size_ = SIZE{ClampSize(rc.right - rc.left), ClampSize(rc.bottom - rc.top)};
    NeedParentUpdate();
  } else if (name == u"padding") {
    ParseRect(value, &rc);
    SetPadding(rc);
  } else if (name == u"bkcolor" || name == u"bkcolor1") {
    SetBkColor(ParseColor(value));
  } else if (name == u"bordercolor") {
    SetBorderColor(ParseColor(value));
  } else if (name == u"focusbordercolor") {
    focus_border_color_ = ParseColor(value);
  } else if (name == u"bordersize") {
    // A single number sets one width for the whole outline; a comma means four separate sides.
    if (value.find(u',') == std::u16string_view::npos) {
      SetBorderSize(ParseInt(value));
    } else {
      ParseRect(value, &rc);
      SetBorderSize(rc);
    }
  } else if (name == u"leftbordersize") {
    border_sizes_.left = ClampSize(ParseInt(value));
  } else if (name == u"topbordersize") {
    border_sizes_.top = ClampSize(ParseInt(value));
  } else if (name == u"rightbordersize") {
    border_sizes_.right = ClampSize(ParseInt(value));
  } else if (name == u"bottombordersize") {
    border_sizes_.bottom = ClampSize(ParseInt(value));
  } else if (name == u"borderround") {
    SetBorderRound(ParseSize(value));
  } else if (name == u"bkimage") {
    SetBkImage(pstrValue);
  } else if (name == u"foreimage") {
    SetForeImage(pstrValue);
  } else if (name == u"width") {
    SetFixedWidth(ParseInt(value));
  } else if (name == u"height") {
    SetFixedHeight(ParseInt(value));
  } else if (name == u"minwidth") {
    SetMinWidth(ParseInt(value));
  } else if (name == u"minheight") {
    SetMinHeight(ParseInt(value));
  } else if (name == u"maxwidth") {
    SetMaxWidth(ParseInt(value));
  } else if (name == u"maxheight") {
    SetMaxHeight(ParseInt(value));
  } else if (name == u"name") {
    SetName(pstrValue);
  } else if (name == u"text") {
    SetText(pstrValue);
  } else if (name == u"tooltip") {
    SetToolTip(pstrValue);
  } else if (name == u"userdata") {
    SetUserData(pstrValue);
  } else if (name == u"enabled") {
    SetEnabled(ParseBool(value));
  } else if (name == u"mouse") {
    SetMouseEnabled(ParseBool(value));
  } else if (name == u"visible") {
    SetVisible(ParseBool(value));
  } else if (name == u"float") {
    SetFloat(ParseBool(value));
  }
}

// Reads pairs such as width="40" height='20' and passes them to SetAttribute in order. Parsing
// stops at the first malformed pair, and the pairs before it remain applied. There are no escapes,
// but a value in one kind of quote may contain the other kind.
void CControlUI::ApplyAttributeList(LPCTSTR pstrList) {
  if (pstrList == nullptr)
    return;
  const std::u16string_view list(pstrList);
  size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && (list[i] == u' ' || list[i] == u'\t' || list[i] == u'\n'))
      ++i;
    const size_t name_start = i;
    while (i < list.size() && list[i] != u'=' && list[i] != u' ')
      ++i;
    // A copy, because SetAttribute needs a null-terminated string and a slice of the list is not
    // one.
    const std::u16string attr_name(list.substr(name_start, i - name_start));
    while (i < list.size() && list[i] == u' ')
      ++i;
    // Also the normal exit when the list ends in spaces: the name is then empty and i has reached
    // the end.
    if (i >= list.size() || list[i] != u'=')
      return;
    ++i;
    while (i < list.size() && list[i] == u' ')
      ++i;
    if (i >= list.size() || (list[i] != u'"' && list[i] != u'\''))
      return;
    const char16_t quote = list[i++];
    const size_t value_start = i;
    while (i < list.size() && list[i] != quote)
      ++i;
    if (i >= list.size())
      return;  // unterminated value: ignore the rest
    const std::u16string attr_value(list.substr(value_start, i - value_start));
    // Steps over the closing quote, so that the next round starts with the following name.
    ++i;
    SetAttribute(attr_name.c_str(), attr_value.c_str());
  }
}

void CControlUI::DoPaint(cairo_t* cr, const RECT& rcPaint) {
  // rc_paint_ must be current before any hook runs, because PaintBkColor and DrawImage test
  // against it.
  if (!IntersectRects(&rc_paint_, rcPaint, rc_item_))
    return;
  const SIZE round = Scaled(border_round_);
  const bool rounded = round.cx > 0 || round.cy > 0;
  if (rounded) {
    // Clip everything to the rounded shape, as the rounded buttons of the dialog need.
    cairo_save(cr);
    CRenderEngine::ClipRoundRect(cr, rc_item_, round.cx, round.cy);
  }
  if (rounded && (bk_color_ >> 24) != 0) {
    CRenderEngine::DrawRoundColor(cr, rc_item_, round.cx, round.cy, bk_color_);
  } else {
    PaintBkColor(cr);
  }
  // The hooks run from back to front, so the text covers the images and the border covers
  // everything.
  PaintBkImage(cr);
  PaintStatusImage(cr);
  PaintText(cr);
  PaintBorder(cr);
  // Must match the cairo_save above, which is made for rounded controls only.
  if (rounded)
    cairo_restore(cr);
}

void CControlUI::PaintBkColor(cairo_t* cr) {
  // The top byte is the alpha: 0x00FF0000 draws nothing, 0xFFFF0000 is solid red. The default of 0
  // therefore means no fill.
  if ((bk_color_ >> 24) == 0)
    return;
  RECT area;
  if (IntersectRects(&area, rc_item_, rc_paint_))
    CRenderEngine::DrawColor(cr, area, bk_color_);
}

void CControlUI::PaintBkImage(cairo_t* cr) {
  if (!bk_image_.IsEmpty())
    DrawImage(cr, bk_image_);
}

// Left empty for subclasses; DoPaint calls it between the background image and the text.
void CControlUI::PaintStatusImage(cairo_t* /*cr*/) {}

void CControlUI::PaintText(cairo_t* /*cr*/) {}

void CControlUI::PaintBorder(cairo_t* cr) {
  // The focus colour counts only when it is set, so a focused control without one keeps its normal
  // border.
  const DWORD color = (focused_ && focus_border_color_ != 0) ? focus_border_color_ : border_color_;
  if ((color >> 24) == 0)
    return;
  if (border_size_ > 0) {
    const SIZE round = Scaled(border_round_);
    // At least one pixel, so that scaling down cannot make a requested border vanish.
    CRenderEngine::DrawRoundRect(cr, rc_item_, std::max(Scaled(border_size_), 1), round.cx,
                                 round.cy, color);
    return;
  }
  const RECT b = Scaled(border_sizes_);
  const RECT& r = rc_item_;
  // Each side is a filled strip inside the rectangle: with r.right 200 and a right width of 2, it
  // covers 198 to 200.
  if (b.left > 0)
    CRenderEngine::DrawColor(cr, RECT{r.left, r.top, r.left + b.left, r.bottom}, color);
  if (b.top > 0)
    CRenderEngine::DrawColor(cr, RECT{r.left, r.top, r.right, r.top + b.top}, color);
  if (b.right > 0) {
    CRenderEngine::DrawColor(cr, RECT{r.right - b.right, r.top, r.right, r.bottom}, color);
  }
  if (b.bottom > 0) {
    CRenderEngine::DrawColor(cr, RECT{r.left, r.bottom - b.bottom, r.right, r.bottom}, color);
  }
}
