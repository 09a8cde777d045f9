/*
 * Keeps an ordered list of owned children and passes visibility, window, searches, painting and
 * position down to them. The order matters twice: painting runs first to last, so later children
 * lie on top, and a search with UIFIND_TOP_FIRST runs backwards to match. InnerRect, the item less
 * inset and shown scroll bar, is the area shared by layout, painting and hit testing. A derived
 * layout is expected to call ProcessScrollBar with the height it needs; from then on SetScrollPos
 * shifts the children directly.
 */
#include "platform/skin/container_ui.h"

#include <algorithm>

#include "platform/skin/attribute_parse.h"
#include "platform/skin/paint_manager_ui.h"
#include "platform/skin/scroll_bar_ui.h"

namespace {

// Line steps taken for one wheel event.
constexpr int kWheelLines = 5;

// Search callback for FindControl: returning the control ends the search, returning null lets it
// go on. The data pointer must be a null-terminated name.
CControlUI* FindByName(CControlUI* control, LPVOID data) {
  return control->GetName() == static_cast<const TCHAR*>(data) ? control : nullptr;
}

}  // namespace

// Defined here because the header only forward-declares CScrollBarUI, and building or destroying
// the unique_ptr to it needs the full type.
CContainerUI::CContainerUI() = default;

CContainerUI::~CContainerUI() {
  // Children first, while this container still exists for their destructors to see.
  RemoveAll();
  // Comes after RemoveAll, which still resets the bar's position.
  vscroll_.reset();
}

LPVOID CContainerUI::GetInterface(LPCTSTR pstrName) {
  if (CDuiString(pstrName) == DUI_CTR_CONTAINER)
    return this;
  return CControlUI::GetInterface(pstrName);
}

CControlUI* CContainerUI::GetItemAt(int iIndex) const {
  if (iIndex < 0 || iIndex >= GetCount())
    return nullptr;
  return items_[static_cast<size_t>(iIndex)].get();
}

// Linear search by address. Null gives -1 as well, since AddAt never stores a null child.
int CContainerUI::GetItemIndex(CControlUI* pControl) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].get() == pControl)
      return static_cast<int>(i);
  }
  return -1;
}

bool CContainerUI::SetItemIndex(CControlUI* pControl, int iNewIndex) {
  const int old = GetItemIndex(pControl);
  if (old < 0 || iNewIndex < 0 || iNewIndex >= GetCount())
    return false;
  if (old == iNewIndex)
    return true;
  // iNewIndex is the place in the finished list. Moving A from 0 to 2 in A B C D leaves B C D
  // after the erase, and inserting at 2 gives B C A D. For the last index the insert position is
  // end(), which is valid.
  auto owned = std::move(items_[static_cast<size_t>(old)]);
  items_.erase(items_.begin() + old);
  items_.insert(items_.begin() + iNewIndex, std::move(owned));
  NeedUpdate();
  return true;
}

bool CContainerUI::Add(CControlUI* pControl) {
  return AddAt(pControl, GetCount());
}

bool CContainerUI::AddAt(CControlUI* pControl, int iIndex) {
  // On false, ownership has not passed and the caller must still delete the control. An index
  // equal to the count is allowed and appends.
  if (pControl == nullptr || iIndex < 0 || iIndex > GetCount())
    return false;
  // A second entry for the same child would mean two unique_ptrs deleting one object. Only this
  // list is checked, so a child held by another container must first be removed there with
  // bDoNotDestroy.
  if (GetItemIndex(pControl) >= 0)
    return false;
  items_.insert(items_.begin() + iIndex, std::unique_ptr<CControlUI>(pControl));
  // The child shows as its new container does (it may come from a hidden one).
  pControl->SetInternVisible(IsVisible());
  // In a window, the window sets up the new subtree. Otherwise only the parent is recorded, and
  // initialising waits until SetManager passes a window down.
  if (manager_ != nullptr)
    manager_->InitControls(pControl, this);
  else
    pControl->SetManager(nullptr, this, false);
  NeedUpdate();
  return true;
}

bool CContainerUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
  const int index = GetItemIndex(pControl);
  if (index < 0)
    return false;
  return RemoveAt(index, bDoNotDestroy);
}

bool CContainerUI::RemoveAt(int iIndex, bool bDoNotDestroy) {
  if (iIndex < 0 || iIndex >= GetCount())
    return false;
  // Taken out of the list before the window is told, so the list no longer shows the child, while
  // owned keeps it alive through ReapObjects.
  auto owned = std::move(items_[static_cast<size_t>(iIndex)]);
  items_.erase(items_.begin() + iIndex);
  NeedUpdate();
  if (bDoNotDestroy) {
    if (manager_ != nullptr)
      manager_->ReapObjects(owned.get());
    (void)owned.release();  // the caller keeps it
    return true;
  }
  // Without a window there is no queue to wait in: owned deletes the child when this method
  // returns.
  if (manager_ != nullptr) {
    manager_->ReapObjects(owned.get());
    manager_->AddDelayedCleanup(std::move(owned));
  }
  return true;
}

void CContainerUI::RemoveAll() {
  // Removing from the end means no remaining child has to be shifted.
  while (!items_.empty())
    RemoveAt(GetCount() - 1);
  if (vscroll_)
    vscroll_->SetScrollPos(0);
  NeedUpdate();
}

CControlUI* CContainerUI::FindSubControl(LPCTSTR pstrSubControlName) {
  if (pstrSubControlName == nullptr)
    return nullptr;
  for (const auto& item : items_) {
    // The const_cast only fits the name through the LPVOID parameter; FindByName reads it as const
    // again.
    CControlUI* found =
        item->FindControl(FindByName, const_cast<TCHAR*>(pstrSubControlName), UIFIND_ALL);
    if (found != nullptr)
      return found;
  }
  return nullptr;
}

void CContainerUI::SetInset(RECT rcInset) {
  inset_ = skin_attr::ClampSizes(rcInset);
  NeedUpdate();
}

void CContainerUI::SetChildPadding(int iPadding) {
  child_padding_ = skin_attr::ClampSize(iPadding);
  NeedUpdate();
}

void CContainerUI::SetVisible(bool bVisible) {
  if (visible_ == bVisible)
    return;
  CControlUI::SetVisible(bVisible);
  // Children receive the container's resulting IsVisible(), not the raw argument. Nested
  // containers do the same in SetInternVisible, which carries the state through the whole subtree.
  for (auto& item : items_)
    item->SetInternVisible(IsVisible());
}

void CContainerUI::SetInternVisible(bool bVisible) {
  CControlUI::SetInternVisible(bVisible);
  for (auto& item : items_)
    item->SetInternVisible(IsVisible());
}

void CContainerUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
  // Children and scroll bar are attached first and the base call with the real bInit comes last,
  // so the container's own Init runs when everything inside it already knows the window. The
  // earlier base call passes false for that reason: it only sets manager_, which StyleScrollBar
  // reads.
  for (auto& item : items_)
    item->SetManager(pManager, this, bInit);
  if (vscroll_) {
    // The window's default scroll bar style applies once the bar knows its window.
    CControlUI::SetManager(pManager, pParent, false);
    if (pManager != nullptr && !vscroll_styled_)
      StyleScrollBar();
    vscroll_->SetManager(pManager, this, bInit);
  }
  CControlUI::SetManager(pManager, pParent, bInit);
}

CControlUI* CContainerUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
  if ((uFlags & UIFIND_VISIBLE) != 0 && !IsVisible())
    return nullptr;
  if ((uFlags & UIFIND_ENABLED) != 0 && !IsEnabled())
    return nullptr;
  const bool hit_test = (uFlags & UIFIND_HITTEST) != 0;
  // With UIFIND_HITTEST, pData must point to a POINT; it is cast without a check. A point outside
  // the container rules out its children too.
  if (hit_test && (!RectContains(rc_item_, *static_cast<POINT*>(pData)) || !mouse_enabled_)) {
    return nullptr;
  }
  if ((uFlags & UIFIND_ME_FIRST) != 0) {
    if (CControlUI* me = CControlUI::FindControl(Proc, pData, uFlags))
      return me;
  }
  // The bar is asked before the children, and before the mouse_child_enabled_ test, so it stays
  // usable when the children ignore the mouse.
  if (vscroll_ && vscroll_->IsVisible()) {
    if (CControlUI* bar = vscroll_->FindControl(Proc, pData, uFlags))
      return bar;
  }
  // With child hits turned off, the container answers for the whole area itself.
  if (hit_test && !mouse_child_enabled_)
    return CControlUI::FindControl(Proc, pData, uFlags);
  const RECT inner = InnerRect();
  auto visit = [&](CControlUI* item) -> CControlUI* {
    CControlUI* found = item->FindControl(Proc, pData, uFlags);
    if (found == nullptr)
      return nullptr;
    // A scrolled child outside the inner rectangle cannot be hit.
    if (hit_test && !found->IsFloat() && !RectContains(inner, *static_cast<POINT*>(pData))) {
      return nullptr;
    }
    return found;
  };
  if ((uFlags & UIFIND_TOP_FIRST) != 0) {
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
      if (CControlUI* found = visit(it->get()))
        return found;
    }
  } else {
    for (auto& item : items_) {
      if (CControlUI* found = visit(item.get()))
        return found;
    }
  }
  // Without UIFIND_ME_FIRST the container is the last candidate, after its descendants.
  if ((uFlags & UIFIND_ME_FIRST) == 0)
    return CControlUI::FindControl(Proc, pData, uFlags);
  return nullptr;
}

RECT CContainerUI::InnerRect() const {
  const RECT inset = Scaled(inset_);
  RECT rc{rc_item_.left + inset.left, rc_item_.top + inset.top, rc_item_.right - inset.right,
          rc_item_.bottom - inset.bottom};
  if (vscroll_ && vscroll_->IsVisible())
    rc.right -= Scaled(vscroll_->GetFixedWidth());
  // An inset or bar wider than the item gives an empty rectangle, never an inverted one. At scale
  // 1, an item 0,0,200,100 with inset 10,5,10,5 and a shown bar 16 wide yields 10,5,174,95.
  if (rc.right < rc.left)
    rc.right = rc.left;
  if (rc.bottom < rc.top)
    rc.bottom = rc.top;
  return rc;
}

void CContainerUI::SetPos(RECT rc, bool bNeedInvalidate) {
  // The base call has to come first: InnerRect and SetFloatPos read the rc_item_ it stores.
  CControlUI::SetPos(rc, bNeedInvalidate);
  const RECT inner = InnerRect();
  for (auto& item : items_) {
    // Hidden children keep their old rectangle until a layout that finds them visible.
    if (!item->IsVisible())
      continue;
    if (item->IsFloat()) {
      SetFloatPos(item.get());
      continue;
    }
    const RECT pad = Scaled(item->GetPadding());
    item->SetPos(RECT{inner.left + pad.left, inner.top + pad.top, inner.right - pad.right,
                      inner.bottom - pad.bottom},
                 false);
  }
}

void CContainerUI::SetFloatPos(CControlUI* pControl) {
  const SIZE xy = Scaled(pControl->GetFixedXY());
  const SIZE size = Scaled(SIZE{pControl->GetFixedWidth(), pControl->GetFixedHeight()});
  // Measured from the item's edges, not from the inset. With the item spanning 100 to 500, x -80
  // and width 60 place the child from 420 to 480; zero counts as the left or top edge.
  const LONG left = xy.cx >= 0 ? rc_item_.left + xy.cx : rc_item_.right + xy.cx;
  const LONG top = xy.cy >= 0 ? rc_item_.top + xy.cy : rc_item_.bottom + xy.cy;
  pControl->SetPos(RECT{left, top, left + size.cx, top + size.cy}, false);
}

void CContainerUI::DoPaint(cairo_t* cr, const RECT& rcPaint) {
  RECT area;
  if (!IntersectRects(&area, rcPaint, rc_item_))
    return;
  CControlUI::DoPaint(cr, area);
  if (items_.empty() && !(vscroll_ && vscroll_->IsVisible()))
    return;
  const RECT inner = InnerRect();
  RECT child_area;
  // Children in the flow are limited to the inner rectangle, so scrolled ones do not paint over
  // the inset or the bar.
  const bool has_inner = IntersectRects(&child_area, area, inner);
  for (auto& item : items_) {
    if (!item->IsVisible())
      continue;
    RECT tmp;
    if (item->IsFloat()) {
      // Floating children may overlap the inset, not the container itself.
      if (IntersectRects(&tmp, area, item->GetPos()))
        item->DoPaint(cr, area);
      continue;
    }
    if (!has_inner || !IntersectRects(&tmp, child_area, item->GetPos()))
      continue;
    // A cairo clip can only be narrowed, so each child's clip is saved and restored; otherwise it
    // would carry over to the next child and the bar.
    cairo_save(cr);
    cairo_rectangle(cr, child_area.left, child_area.top, child_area.right - child_area.left,
                    child_area.bottom - child_area.top);
    cairo_clip(cr);
    item->DoPaint(cr, child_area);
    cairo_restore(cr);
  }
  // Drawn last, so that floating children cannot cover it.
  if (vscroll_ && vscroll_->IsVisible())
    vscroll_->DoPaint(cr, area);
}

void CContainerUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_SCROLLWHEEL && vscroll_ && vscroll_->IsVisible() &&
      vscroll_->IsEnabled()) {
    const short delta = GET_WHEEL_DELTA_WPARAM(event.wParam);
    for (int i = 0; i < kWheelLines; ++i) {
      if (delta > 0)
        LineUp();
      else
        LineDown();
    }
    // The event ends here even if the position could not move, so an outer scrolling container
    // does not take over at the end of the range. With the bar hidden or disabled it bubbles up
    // instead.
    return;
  }
  CControlUI::DoEvent(event);
}

void CContainerUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  const std::u16string_view name = pstrName == nullptr ? u"" : pstrName;
  const std::u16string_view value = pstrValue == nullptr ? u"" : pstrValue;
  if (name == u"inset") {
    RECT rc{};
    skin_attr::ParseRect(value, &rc);
    SetInset(rc);
  } else if (name == u"childpadding") {
    SetChildPadding(skin_attr::ParseInt(value));
  } else if (name == u"mousechild") {
    SetMouseChildEnabled(skin_attr::ParseBool(value));
  } else if (name == u"vscrollbar") {
    EnableScrollBar(skin_attr::ParseBool(value), false);
  } else if (name == u"vscrollbarstyle") {
    // Stored as well as applied: StyleScrollBar needs it again after the window's default, which
    // would otherwise overwrite it.
    vscroll_style_ = pstrValue;
    // Guarantees that vscroll_ exists for the next line.
    EnableScrollBar(true, false);
    vscroll_->ApplyAttributeList(pstrValue);
  } else if (name == u"hscrollbar" || name == u"autohscroll" || name == u"autovscroll") {
    // Accepted: the client's layouts never scroll sideways.
  } else {
    CControlUI::SetAttribute(pstrName, pstrValue);
  }
}

void CContainerUI::EnableScrollBar(bool bEnableVertical, bool /*bEnableHorizontal*/) {
  if (bEnableVertical && !vscroll_) {
    vscroll_ = std::make_unique<CScrollBarUI>();
    vscroll_->SetOwner(this);
    // The bar starts hidden; ProcessScrollBar shows it once the content is too tall.
    vscroll_->SetVisible(false);
    if (manager_ != nullptr) {
      StyleScrollBar();
      vscroll_->SetManager(manager_, this, false);
    }
  } else if (!bEnableVertical && vscroll_) {
    if (manager_ != nullptr)
      manager_->ReapObjects(vscroll_.get());
    vscroll_.reset();
    // Lets a bar created later receive the window's default style again.
    vscroll_styled_ = false;
  }
  NeedUpdate();
}

// Needs an existing vscroll_. The flag keeps a later SetManager from applying the styles a second
// time.
void CContainerUI::StyleScrollBar() {
  vscroll_styled_ = true;
  if (manager_ == nullptr)
    return;
  if (const LPCTSTR style = manager_->GetDefaultAttributeList(u"VScrollBar"))
    vscroll_->ApplyAttributeList(style);
  // The container's own style was written for this container: it wins over the default.
  if (!vscroll_style_.IsEmpty())
    vscroll_->ApplyAttributeList(vscroll_style_);
}

SIZE CContainerUI::GetScrollPos() const {
  return SIZE{0, vscroll_ && vscroll_->IsVisible() ? vscroll_->GetScrollPos() : 0};
}

SIZE CContainerUI::GetScrollRange() const {
  return SIZE{0, vscroll_ && vscroll_->IsVisible() ? vscroll_->GetScrollRange() : 0};
}

void CContainerUI::SetScrollPos(SIZE szPos) {
  if (!vscroll_ || !vscroll_->IsVisible())
    return;
  const int old = vscroll_->GetScrollPos();
  vscroll_->SetScrollPos(szPos.cy);
  // Works with the position the bar actually took, not the one requested. If it went from 30 to
  // 40, delta is 10 and a child at top 100 moves to 90.
  const int delta = vscroll_->GetScrollPos() - old;
  if (delta == 0)
    return;
  // Move the children instead of a full layout: scrolling keeps their sizes.
  for (auto& item : items_) {
    if (!item->IsVisible() || item->IsFloat())
      continue;
    RECT rc = item->GetPos();
    rc.top -= delta;
    rc.bottom -= delta;
    item->SetPos(rc, false);
  }
  Invalidate();
  if (manager_ != nullptr)
    manager_->SendNotify(this, DUI_MSGTYPE_SCROLL, 0, 0);
}

void CContainerUI::LineUp() {
  // Positions are in scaled pixels, while the line size is a layout value, so it is scaled here.
  // PageUp and PageDown use the inner height, which is scaled already.
  if (vscroll_)
    SetScrollPos(SIZE{0, GetScrollPos().cy - Scaled(vscroll_->GetLineSize())});
}

void CContainerUI::LineDown() {
  if (vscroll_)
    SetScrollPos(SIZE{0, GetScrollPos().cy + Scaled(vscroll_->GetLineSize())});
}

void CContainerUI::PageUp() {
  const RECT inner = InnerRect();
  SetScrollPos(SIZE{0, GetScrollPos().cy - (inner.bottom - inner.top)});
}

void CContainerUI::PageDown() {
  const RECT inner = InnerRect();
  SetScrollPos(SIZE{0, GetScrollPos().cy + (inner.bottom - inner.top)});
}

bool CContainerUI::ProcessScrollBar(RECT rc, int cyRequired) {
  if (!vscroll_)
    return false;
  const RECT inset = Scaled(inset_);
  // Example: an area 300 high with scaled insets of 10 and 10 leaves 280. Content of 400 then gets
  // a range of 120, the distance from showing its top to showing its bottom.
  const int height = (rc.bottom - rc.top) - inset.top - inset.bottom;
  const bool was_visible = vscroll_->IsVisible();
  // An area with no height left gets no bar.
  const bool need = cyRequired > height && height > 0;
  if (need) {
    vscroll_->SetScrollRange(cyRequired - height);
    if (!was_visible)
      vscroll_->SetVisible(true);
    const int width = Scaled(vscroll_->GetFixedWidth());
    vscroll_->SetPos(RECT{rc.right - inset.right - width, rc.top + inset.top,
                          rc.right - inset.right, rc.bottom - inset.bottom},
                     false);
  } else if (was_visible) {
    // Back to the top before hiding, so the bar does not return later with an old offset.
    vscroll_->SetScrollPos(0);
    vscroll_->SetVisible(false);
  }
  return was_visible != need;
}
