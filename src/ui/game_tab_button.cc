/*
 * Builds the buttons of the tab strip and keeps their look in step with the state of each tab.
 * MakeTabButton assembles a layout with the option as its first child, and TabOptionOf relies on
 * that place to find it again. ShowMuted and ShowAsleep store a flag and leave the layout to
 * PlaceMarks, which works from both flags at once, so the order of the two calls does not matter.
 */
#include "src/ui/game_tab_button.h"

#include <string>

#include "platform/skin/button_ui.h"
#include "platform/skin/label_ui.h"

// The base class gets only the address of the TabTag while tag_ owns it. SetBrowserId changes the
// contents in place, so that address stays good for the life of the option.
CTabOptionUI::CTabOptionUI(TabTag tag) : tag_(std::make_unique<TabTag>(tag)) {
  SetTag(reinterpret_cast<UINT_PTR>(tag_.get()));
}

CDuiString CTabOptionUI::GetToolTip() const {
  CDuiString tip = COptionUI::GetToolTip();
  if (tip.IsEmpty())
    tip = GetText();
  // The cost line is asked for on each call and joined to a local copy, so it never piles up in
  // the stored tip. An empty line adds no line break either.
  if (cost_) {
    const CDuiString line = cost_();
    if (!line.IsEmpty()) {
      if (!tip.IsEmpty())
        tip += u"\n";
      tip += line;
    }
  }
  return tip;
}

void CTabOptionUI::ShowMuted(bool muted) {
  muted_ = muted;
  PlaceMarks();
}

void CTabOptionUI::ShowAsleep(bool asleep) {
  asleep_ = asleep;
  SetAttribute(u"textcolor", asleep ? u"0xFFB8CCE8" : u"0xFFFFFFFF");
  SetAttribute(u"selectedtextcolor", asleep ? u"0xFF9AA5B1" : u"0xFF424242");
  PlaceMarks();
}

void CTabOptionUI::PlaceMarks() {
  // From the close button leftwards: the crossed speaker, then the sleep mark; the caption ends
  // before the last of them rather than under it.
  int right = 24;
  if (mute_mark_ != nullptr)
    mute_mark_->SetVisible(muted_);
  if (muted_)
    right += 24;
  if (sleep_mark_ != nullptr) {
    sleep_mark_->SetVisible(asleep_);
    // With both marks shown, right is 48 here, so the sleep mark spans -78 to -50; right then
    // becomes 78 and the caption stops 84 from the edge. With neither it stops at 30, the padding
    // MakeTabButton starts with.
    const std::string pos =
        "-" + std::to_string(right + 30) + ",12,-" + std::to_string(right + 2) + ",28";
    sleep_mark_->SetAttribute(u"pos", CDuiString::FromUtf8(pos));
  }
  if (asleep_)
    right += 30;
  SetAttribute(u"textpadding", CDuiString::FromUtf8("10,12," + std::to_string(right + 6)));
  Invalidate();
}

CHorizontalLayoutUI* MakeTabButton(TabTag tag, CTabOptionUI** option) {
  auto button = std::make_unique<CHorizontalLayoutUI>();
  button->ApplyAttributeList(u"maxwidth=\"280\" height=\"40\" padding=\"1\"");
  auto tab_option = std::make_unique<CTabOptionUI>(tag);
  tab_option->ApplyAttributeList(
      u"name=\"BrowserOption\" float=\"false\" group=\"TBGroup\" height=\"40\" "
      u"selectedtextcolor=\"0xFF424242\" textcolor=\"0xFFFFFFFF\" bkcolor=\"0xFF2E69BE\" "
      u"selectedbkcolor=\"0xFFFFFFFF\" align=\"left\" textpadding=\"10,12,30\" font=\"1\" "
      u"endellipsis=\"true\"");
  auto close = std::make_unique<CButtonUI>();
  close->ApplyAttributeList(
      u"name=\"CloseTabBtn\" float=\"true\" normalimage=\"images\\ico_img_09.png\" "
      u"bordersize=\"0\" pos=\"-20,15,-10,5\" bordercolor=\"#FF000000\" width=\"10\" "
      u"height=\"10\"");
  auto mute_mark = std::make_unique<CControlUI>();
  mute_mark->ApplyAttributeList(
      u"name=\"TabMuteMark\" float=\"true\" bkimage=\"images\\ico_img_38.png\" "
      u"pos=\"-46,9,-24,31\" width=\"22\" height=\"22\" visible=\"false\" "
      u"mouse=\"false\"");
  tab_option->SetMuteMark(mute_mark.get());
  auto sleep_mark = std::make_unique<CLabelUI>();
  sleep_mark->ApplyAttributeList(
      u"name=\"TabSleepMark\" float=\"true\" pos=\"-54,12,-26,28\" width=\"28\" height=\"16\" "
      u"bkcolor=\"0xFF8A9BB0\" textcolor=\"0xFFFFFFFF\" align=\"center\" visible=\"false\" "
      u"mouse=\"false\"");
  sleep_mark->SetText(u"休眠");
  tab_option->SetSleepMark(sleep_mark.get());
  if (option != nullptr)
    *option = tab_option.get();
  // The option must go in first, because TabOptionOf looks only at child 0.
  button->Add(tab_option.release());
  button->Add(close.release());
  button->Add(mute_mark.release());
  button->Add(sleep_mark.release());
  return button.release();
}

CTabOptionUI* TabOptionOf(CControlUI* tab_button) {
  auto* layout = dynamic_cast<CContainerUI*>(tab_button);
  return layout != nullptr ? dynamic_cast<CTabOptionUI*>(layout->GetItemAt(0)) : nullptr;
}
