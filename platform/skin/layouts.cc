/*
 * Places the children of the three layout containers. The vertical and horizontal layouts hand
 * their children to LayoutLinear, which measures them, divides the free length and calls SetPos on
 * those it places; the tab layout gives its visible page the whole inner rectangle. Floating
 * children take no part in this and go through SetFloatPos instead. The vertical layout feeds the
 * returned length to its scroll bar and may lay out again, since the bar and the available width
 * depend on each other. The tab layout also keeps cur_sel_ in step with pages being added, moved
 * and removed.
 */
#include <algorithm>
#include "platform/skin/attribute_parse.h"

#include "platform/skin/horizontal_layout_ui.h"
#include "platform/skin/linear_layout.h"
#include "platform/skin/paint_manager_ui.h"
#include "platform/skin/scroll_bar_ui.h"
#include "platform/skin/tab_layout_ui.h"
#include "platform/skin/vertical_layout_ui.h"

namespace skin_layout {

namespace {

// Maps main and cross directions to x and y, so that one algorithm serves both layouts. Main is
// the direction in which the controls follow each other: y when vertical is set, x otherwise.
struct Axis {
  bool vertical;
  LONG Main(SIZE s) const { return vertical ? s.cy : s.cx; }
  LONG Cross(SIZE s) const { return vertical ? s.cx : s.cy; }
  LONG Before(RECT r) const { return vertical ? r.top : r.left; }
  LONG After(RECT r) const { return vertical ? r.bottom : r.right; }
  LONG CrossBefore(RECT r) const { return vertical ? r.left : r.top; }
  LONG CrossAfter(RECT r) const { return vertical ? r.right : r.bottom; }
  // The bounds as written, in window pixels.
  int MinMain(const CControlUI* c) const {
    return c->Scaled(vertical ? c->GetMinHeight() : c->GetMinWidth());
  }
  int MaxMain(const CControlUI* c) const {
    return c->Scaled(vertical ? c->GetMaxHeight() : c->GetMaxWidth());
  }
  int MinCross(const CControlUI* c) const {
    return c->Scaled(vertical ? c->GetMinWidth() : c->GetMinHeight());
  }
  int MaxCross(const CControlUI* c) const {
    return c->Scaled(vertical ? c->GetMaxWidth() : c->GetMaxHeight());
  }
};

}  // namespace

// Works in two passes: the first settles a main length for each item, the second hands out
// rectangles from a running position. Hidden and floating controls are left out entirely, so they
// use up neither padding nor a gap. The order of controls is the order on screen.
int LayoutLinear(const std::vector<CControlUI*>& controls,
                 RECT inner,
                 int child_padding,
                 bool vertical,
                 int scroll) {
  const Axis axis{vertical};
  const SIZE available{inner.right - inner.left, inner.bottom - inner.top};
  const int avail_main = axis.Main(available);
  const int avail_cross = axis.Cross(available);

  struct Item {
    CControlUI* control;
    int main;  // fixed length, or -1 while it shares the rest
  };
  std::vector<Item> items;
  items.reserve(controls.size());
  for (CControlUI* c : controls) {
    if (!c->IsVisible() || c->IsFloat())
      continue;
    const SIZE est = c->EstimateSize(available);
    int main = axis.Main(est);
    // The upper bound is raised to the lower one because std::clamp requires low <= high. With a
    // minimum of 80 and a maximum of 50, the minimum wins and the length is 80.
    if (main > 0)
      main = std::clamp(main, axis.MinMain(c), std::max(axis.MaxMain(c), axis.MinMain(c)));
    // An estimate of zero or less means the control has no length of its own and joins the
    // sharers, marked by -1.
    items.push_back(Item{c, main > 0 ? main : -1});
  }
  // This return also protects the gap count below: size() - 1 is unsigned and would wrap around
  // for an empty list.
  if (items.empty())
    return 0;

  // Padding and gaps are always taken; fixed lengths next; the rest is shared, and a sharer whose
  // share breaks its minimum or maximum becomes fixed at that bound (then shares are recomputed).
  long taken = static_cast<long>(child_padding) * static_cast<long>(items.size() - 1);
  for (const Item& it : items) {
    const RECT pad = it.control->Scaled(it.control->GetPadding());
    taken += axis.Before(pad) + axis.After(pad) + std::max(it.main, 0);
  }
  int share = 0;
  int sharers = 0;
  // Example: 300 pixels, three sharers, one with a maximum of 50. The first share is 100, so that
  // one is fixed at 50 and the others get (300 - 50) / 2 = 125. A round that repeats has fixed one
  // more sharer, so the loop ends.
  for (bool changed = true; changed;) {
    changed = false;
    sharers = 0;
    for (const Item& it : items)
      sharers += it.main < 0 ? 1 : 0;
    if (sharers == 0)
      break;
    // When the fixed lengths already exceed the space, the share is 0 rather than negative;
    // sharers then shrink to their minimum and the total may run past inner.
    share = static_cast<int>(std::max(0L, (avail_main - taken) / sharers));
    for (Item& it : items) {
      if (it.main >= 0)
        continue;
      const int lo = axis.MinMain(it.control);
      const int hi = std::max(axis.MaxMain(it.control), lo);
      if (share < lo || share > hi) {
        it.main = share < lo ? lo : hi;
        taken += it.main;
        changed = true;
        // Stop at the first control that breaks a bound: share is out of date as soon as taken
        // changes, and judging the others by it could fix them at a bound needlessly.
        break;
      }
    }
  }
  // What the equal division leaves over goes to the last sharer, so the row is filled exactly.
  int remainder =
      sharers > 0
          ? static_cast<int>(std::max(0L, avail_main - taken - static_cast<long>(share) * sharers))
          : 0;
  // The pointer into items stays valid because the vector no longer grows. With 100 pixels and
  // three sharers the share is 33, and the last one gets 33 + 1.
  const Item* last_sharer = nullptr;
  for (const Item& it : items) {
    if (it.main < 0)
      last_sharer = &it;
  }

  // Scrolling moves the starting point back; start remembers it so that the returned length does
  // not depend on the scroll position.
  long pos = axis.Before(inner) - scroll;
  const long start = pos;
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& it = items[i];
    CControlUI* c = it.control;
    const RECT pad = c->Scaled(c->GetPadding());
    int main = it.main >= 0 ? it.main : share + (&it == last_sharer ? remainder : 0);
    // Across the row only a written size counts: an estimate (a text's line height, say) sizes
    // a control along its column, and a text in a row fills the row's height.
    int cross = c->Scaled(vertical ? c->GetFixedWidth() : c->GetFixedHeight());
    if (cross <= 0)
      cross = avail_cross - axis.CrossBefore(pad) - axis.CrossAfter(pad);
    cross = std::clamp(cross, axis.MinCross(c), std::max(axis.MaxCross(c), axis.MinCross(c)));
    if (cross < 0)
      cross = 0;
    const long a = pos + axis.Before(pad);
    const long b = axis.CrossBefore(inner) + axis.CrossBefore(pad);
    RECT rc = vertical ? RECT{static_cast<LONG>(b), static_cast<LONG>(a),
                              static_cast<LONG>(b + cross), static_cast<LONG>(a + main)}
                       : RECT{static_cast<LONG>(a), static_cast<LONG>(b),
                              static_cast<LONG>(a + main), static_cast<LONG>(b + cross)};
    c->SetPos(rc, false);
    pos = a + main + axis.After(pad) + (i + 1 < items.size() ? child_padding : 0);
  }
  // Counts paddings and gaps as well: lengths of 50 and 60 with a gap of 10 and no padding return
  // 120.
  return static_cast<int>(pos - start);
}

}  // namespace skin_layout

namespace {

// A snapshot of pointers that stay owned by the container.
std::vector<CControlUI*> Children(const CContainerUI& container) {
  std::vector<CControlUI*> out;
  out.reserve(static_cast<size_t>(container.GetCount()));
  for (int i = 0; i < container.GetCount(); ++i)
    out.push_back(container.GetItemAt(i));
  return out;
}

}  // namespace

LPVOID CVerticalLayoutUI::GetInterface(LPCTSTR pstrName) {
  if (CDuiString(pstrName) == DUI_CTR_VERTICALLAYOUT)
    return this;
  return CContainerUI::GetInterface(pstrName);
}

// The base call is the one that receives rc, so it must come before anything that uses rc_item_.
void CVerticalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  const std::vector<CControlUI*> children = Children(*this);
  const int scroll = GetScrollPos().cy;
  const int gap = Scaled(child_padding_);
  int needed = skin_layout::LayoutLinear(children, InnerRect(), gap, true, scroll);
  if (ProcessScrollBar(rc_item_, needed)) {
    // The bar appeared or went away: the width changed, lay out once more.
    needed = skin_layout::LayoutLinear(children, InnerRect(), gap, true, GetScrollPos().cy);
    ProcessScrollBar(rc_item_, needed);
  } else if (vscroll_ && vscroll_->IsVisible() && GetScrollPos().cy != scroll) {
    // The range shrank under the old position.
    skin_layout::LayoutLinear(children, InnerRect(), gap, true, GetScrollPos().cy);
  }
  // Floating children come last, after the final pass has settled the others.
  for (CControlUI* c : children) {
    if (c->IsVisible() && c->IsFloat())
      SetFloatPos(c);
  }
}

LPVOID CHorizontalLayoutUI::GetInterface(LPCTSTR pstrName) {
  if (CDuiString(pstrName) == DUI_CTR_HORIZONTALLAYOUT)
    return this;
  return CContainerUI::GetInterface(pstrName);
}

// Needs a single pass, since this layout has no scrolling of its own and ignores the returned
// length.
void CHorizontalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  const std::vector<CControlUI*> children = Children(*this);
  skin_layout::LayoutLinear(children, InnerRect(), Scaled(child_padding_), false, 0);
  for (CControlUI* c : children) {
    if (c->IsVisible() && c->IsFloat())
      SetFloatPos(c);
  }
}

LPVOID CTabLayoutUI::GetInterface(LPCTSTR pstrName) {
  if (CDuiString(pstrName) == DUI_CTR_TABLAYOUT)
    return this;
  return CContainerUI::GetInterface(pstrName);
}

bool CTabLayoutUI::Add(CControlUI* pControl) {
  return AddAt(pControl, GetCount());
}

// The first visible page added becomes the selected one; any other is hidden on arrival. Inserting
// at or before the selected page moves that page up by one: with page 2 selected, an insert at 1
// makes it page 3.
bool CTabLayoutUI::AddAt(CControlUI* pControl, int iIndex) {
  if (!CContainerUI::AddAt(pControl, iIndex))
    return false;
  if (cur_sel_ == -1 && pControl->IsVisible()) {
    cur_sel_ = GetItemIndex(pControl);
  } else {
    if (cur_sel_ >= iIndex)
      ++cur_sel_;
    pControl->SetVisible(false);
  }
  return true;
}

bool CTabLayoutUI::RemoveAt(int iIndex, bool bDoNotDestroy) {
  // Remove and RemoveAll come through here too, so every removal keeps the selection right.
  if (!CContainerUI::RemoveAt(iIndex, bDoNotDestroy))
    return false;
  if (cur_sel_ == iIndex) {
    // The page before takes its place (or the new first page).
    cur_sel_ = -1;
    // cur_sel_ is -1 by now, so SelectItem does not take the new page for the current one when
    // page 0 was removed and its successor is page 0 again. The notification therefore carries -1
    // as the old index.
    if (GetCount() > 0)
      SelectItem(std::max(iIndex - 1, 0));
  } else if (cur_sel_ > iIndex) {
    --cur_sel_;
  }
  return true;
}

// Remembers the selected page by pointer, as its index may change even when another page is the
// one moved.
bool CTabLayoutUI::SetItemIndex(CControlUI* pControl, int iNewIndex) {
  CControlUI* selected = GetItemAt(cur_sel_);
  if (!CContainerUI::SetItemIndex(pControl, iNewIndex))
    return false;
  cur_sel_ = GetItemIndex(selected);
  return true;
}

// Clearing the selection first keeps the single removals from selecting, showing and announcing a
// neighbour that is about to go too.
void CTabLayoutUI::RemoveAll() {
  cur_sel_ = -1;
  CContainerUI::RemoveAll();
}

bool CTabLayoutUI::SelectItem(int iIndex) {
  if (iIndex < 0 || iIndex >= GetCount())
    return false;
  if (iIndex == cur_sel_)
    return true;
  const int old = cur_sel_;
  // Set before the pages are switched and the notification goes out, so a handler that asks for
  // the selection gets the new one.
  cur_sel_ = iIndex;
  for (int i = 0; i < GetCount(); ++i)
    GetItemAt(i)->SetVisible(i == iIndex);
  NeedParentUpdate();
  if (manager_ != nullptr)
    manager_->SendNotify(this, DUI_MSGTYPE_TABSELECT, static_cast<WPARAM>(cur_sel_), old);
  return true;
}

bool CTabLayoutUI::SelectItem(CControlUI* pControl) {
  return SelectItem(GetItemIndex(pControl));
}

void CTabLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  const RECT inner = InnerRect();
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* c = GetItemAt(i);
    if (!c->IsVisible())
      continue;
    if (c->IsFloat()) {
      SetFloatPos(c);
      continue;
    }
    const RECT pad = Scaled(c->GetPadding());
    c->SetPos(RECT{inner.left + pad.left, inner.top + pad.top, inner.right - pad.right,
                   inner.bottom - pad.bottom},
              false);
  }
}

// SelectItem refuses an index that has no page yet, so the wanted number is kept in initial_sel_
// as well.
void CTabLayoutUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (CDuiString(pstrName) == u"selectedid") {
    initial_sel_ = skin_attr::ParseInt(pstrValue == nullptr ? u"" : pstrValue);
    SelectItem(initial_sel_);
    return;
  }
  CContainerUI::SetAttribute(pstrName, pstrValue);
}
