/*
 * Adds a selected state and exclusive groups to the button. The members of a group are listed in
 * the paint manager under the group's name, so an option enters that list once it has both a
 * manager and a group, and leaves it on a group change or on destruction. Changes of the state run
 * through Selected, which clears the other members, sends the notifications and repaints. The
 * paint methods try the selected look first and fall back to the button's.
 */
#include "platform/skin/option_ui.h"

#include "platform/skin/attribute_parse.h"
#include "platform/skin/paint_manager_ui.h"

COptionUI::COptionUI() = default;

// Takes the pointer out of the manager's list, which does not own its members and would otherwise
// keep a dangling one.
COptionUI::~COptionUI() {
  if (!group_.IsEmpty() && manager_ != nullptr)
    manager_->RemoveOptionGroup(group_, this);
}

LPVOID COptionUI::GetInterface(LPCTSTR pstrName) {
  if (CDuiString(pstrName) == DUI_CTR_OPTION)
    return this;
  return CButtonUI::GetInterface(pstrName);
}

void COptionUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
  CButtonUI::SetManager(pManager, pParent, bInit);
  if (bInit && manager_ != nullptr && !group_.IsEmpty()) {
    manager_->AddOptionGroup(group_, this);
    // A selected option joining its group takes the selection over.
    if (selected_) {
      // Selected returns early when nothing changes, so the flag is cleared first to make it run
      // in full and deselect the other members. No event is sent, as the option was selected
      // before.
      selected_ = false;
      Selected(true, false);
    }
  }
}

void COptionUI::SetGroup(LPCTSTR pStrGroupName) {
  const CDuiString name(pStrGroupName);
  if (name == group_)
    return;
  // Must run while group_ still holds the old name, under which this option is listed.
  if (!group_.IsEmpty() && manager_ != nullptr)
    manager_->RemoveOptionGroup(group_, this);
  group_ = name;
  if (!group_.IsEmpty() && manager_ != nullptr)
    manager_->AddOptionGroup(group_, this);
  if (selected_) {
    selected_ = false;
    Selected(true, false);
  }
}

// In a group, the others are cleared before this option reports itself: with A selected, selecting
// B sends "selectchanged" with 0 for A, then with 1 for B. The nested calls pass false and so do
// not walk the group again.
void COptionUI::Selected(bool bSelected, bool bTriggerEvent) {
  if (selected_ == bSelected)
    return;
  // A handler of the notifications below may remove this option or others of its group.
  const CPaintManagerUI::CleanupScope scope(manager_);
  selected_ = bSelected;
  if (selected_)
    state_ |= UISTATE_SELECTED;
  else
    state_ &= ~UISTATE_SELECTED;
  if (manager_ != nullptr) {
    if (!group_.IsEmpty() && selected_) {
      if (const auto* members = manager_->GetOptionGroup(group_)) {
        // Copy: a notification handler may change the group while we walk it.
        const std::vector<CControlUI*> others = *members;
        // The cast relies on every member of a group being a COptionUI, although the manager's
        // list accepts any control.
        for (CControlUI* other : others) {
          if (other != this)
            static_cast<COptionUI*>(other)->Selected(false, bTriggerEvent);
        }
      }
    }
    if (bTriggerEvent) {
      manager_->SendNotify(this, DUI_MSGTYPE_SELECTCHANGED, selected_ ? 1 : 0, 0);
    }
  }
  Invalidate();
}

bool COptionUI::Activate() {
  // The click's handler may remove this option; it stays alive until the selection is done.
  const CPaintManagerUI::CleanupScope scope(manager_);
  if (!CButtonUI::Activate())
    return false;
  // Clicking the selected option of a group changes nothing, so "selectchanged" is not sent again.
  if (!group_.IsEmpty())
    Selected(true);
  else
    Selected(!selected_);
  return true;
}

void COptionUI::SetSelectedImage(LPCTSTR pStrImage) {
  selected_image_ = pStrImage;
  Invalidate();
}

void COptionUI::SetSelectedTextColor(DWORD dwTextColor) {
  selected_text_color_ = dwTextColor;
  Invalidate();
}

void COptionUI::SetSelectedBkColor(DWORD dwBkColor) {
  selected_bk_color_ = dwBkColor;
  Invalidate();
}

void COptionUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  const std::u16string_view name = pstrName == nullptr ? u"" : pstrName;
  const std::u16string_view value = pstrValue == nullptr ? u"" : pstrValue;
  if (name == u"group")
    SetGroup(pstrValue);
  else if (name == u"selected")
    Selected(skin_attr::ParseBool(value), false);
  else if (name == u"selectedimage")
    SetSelectedImage(pstrValue);
  else if (name == u"selectedhotimage")
    selected_hot_image_ = pstrValue;
  else if (name == u"selectedpushedimage")
    selected_pushed_image_ = pstrValue;
  else if (name == u"selectedtextcolor")
    SetSelectedTextColor(skin_attr::ParseColor(value));
  else if (name == u"selectedbkcolor")
    SetSelectedBkColor(skin_attr::ParseColor(value));
  else
    CButtonUI::SetAttribute(pstrName, pstrValue);
}

void COptionUI::PaintBkColor(cairo_t* cr) {
  // A colour of 0 means none was set, and the button's own background is used.
  if (selected_ && selected_bk_color_ != 0) {
    RECT area;
    if (IntersectRects(&area, rc_item_, rc_paint_)) {
      CRenderEngine::DrawColor(cr, area, selected_bk_color_);
    }
    return;
  }
  CButtonUI::PaintBkColor(cr);
}

void COptionUI::PaintStatusImage(cairo_t* cr) {
  if (selected_) {
    const CDuiString* image = &selected_image_;
    // Pushed outranks hot, and either one falls back to the plain selected image when it has no
    // picture of its own.
    if ((state_ & UISTATE_PUSHED) != 0 && !selected_pushed_image_.IsEmpty()) {
      image = &selected_pushed_image_;
    } else if ((state_ & UISTATE_HOT) != 0 && !selected_hot_image_.IsEmpty()) {
      image = &selected_hot_image_;
    }
    // If the image cannot be drawn, the button's status image appears instead of nothing.
    if (!image->IsEmpty() && DrawImage(cr, *image)) {
      if (!fore_image_.IsEmpty())
        DrawImage(cr, fore_image_);
      return;
    }
  }
  CButtonUI::PaintStatusImage(cr);
}

void COptionUI::PaintText(cairo_t* cr) {
  // A disabled option keeps the button's text colours even while selected.
  if (selected_ && selected_text_color_ != 0 && IsEnabled()) {
    PaintTextWithColor(cr, GetText(), selected_text_color_);
    return;
  }
  CButtonUI::PaintText(cr);
}
