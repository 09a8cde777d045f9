// The tab button of a game tab: a horizontal layout holding the tab's option (its caption, one
// option of the strip's group) and its close button. The option carries the tab's TabTag and frees
// it with itself. Window thread only.
#pragma once

#include <memory>

#include "platform/skin/horizontal_layout_ui.h"
#include "platform/skin/option_ui.h"

// What a tab button knows of its tab.
struct TabTag {
  int browser_id = 0;
  int account_id = -1;  // -1: a tab without account
};

// The option of a tab button; its tag is the address of the TabTag it owns.
class CTabOptionUI : public COptionUI {
 public:
  explicit CTabOptionUI(TabTag tag);
  const TabTag& GetTabTag() const { return *tag_; }

 private:
  std::unique_ptr<TabTag> tag_;
};

// Builds a tab button (not yet in any layout) for the tab; answers the layout and its option.
CHorizontalLayoutUI* MakeTabButton(TabTag tag, CTabOptionUI** option);

// The option of a tab button (its first child); null for any other control.
CTabOptionUI* TabOptionOf(CControlUI* tab_button);
