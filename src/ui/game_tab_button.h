// The tab button of a game tab: a horizontal layout holding the tab's option (its caption, one
// option of the strip's group), its close button and the marks of a muted and of a sleeping tab.
// The option carries the tab's TabTag and frees it with itself. Window thread only.
#pragma once

#include <functional>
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
  // The tab woke with a new browser: the button follows it.
  void SetBrowserId(int browser_id) { tag_->browser_id = browser_id; }

  // Whether the button shows the tab's own mute (a crossed speaker before the close button).
  bool ShowsMuted() const { return muted_; }
  void ShowMuted(bool muted);
  void SetMuteMark(CControlUI* mark) { mute_mark_ = mark; }
  // Whether the button shows that the tab sleeps (a "休眠" mark, the caption dimmed).
  bool ShowsAsleep() const { return asleep_; }
  void ShowAsleep(bool asleep);
  void SetSleepMark(CControlUI* mark) { sleep_mark_ = mark; }

  // The tooltip: the caption's tip (or the caption) and, below it, what the tab costs now as
  // `cost` answers it when the tip is shown.
  void SetCostLine(std::function<CDuiString()> cost) { cost_ = std::move(cost); }
  CDuiString GetToolTip() const override;

 private:
  std::function<CDuiString()> cost_;
  std::unique_ptr<TabTag> tag_;
  void PlaceMarks();

  CControlUI* mute_mark_ = nullptr;  // siblings in the same tab button
  CControlUI* sleep_mark_ = nullptr;
  bool muted_ = false;
  bool asleep_ = false;
};

// Builds a tab button (not yet in any layout) for the tab; answers the layout and its option.
CHorizontalLayoutUI* MakeTabButton(TabTag tag, CTabOptionUI** option);

// The option of a tab button (its first child); null for any other control.
CTabOptionUI* TabOptionOf(CControlUI* tab_button);
