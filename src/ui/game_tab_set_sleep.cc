// Sleeping tabs: a tab put to sleep by hand or, when the player turned it on, after it has been
// hidden and silent for a while, gives up its browser and keeps its place; it wakes when the user
// asks to see it, in its turn (the window's owner queues the wakes).
#include "src/ui/game_tab_set.h"

CTabOptionUI* GameTabSet::FindTabOption(int browser_id) const {
  for (int i = 0; browser_id != 0 && i < GetTabButtonCount(); ++i) {
    CTabOptionUI* option = GetTabOption(i);
    if (option != nullptr && option->GetTabTag().browser_id == browser_id)
      return option;
  }
  return nullptr;
}

bool GameTabSet::FollowWokenBrowser(CZURErudavuUI* page) {
  const int former = page->GetWokenFromId();
  if (former == 0)
    return false;
  page->ForgetWokenFromId();
  CTabOptionUI* option = FindTabOption(former);
  if (option == nullptr)
    return false;  // its button went meanwhile: the tab gets one as any new tab does
  const int browser_id = page->GetBrowserId();
  option->SetBrowserId(browser_id);
  if (const auto it = last_active_.find(former); it != last_active_.end()) {
    last_active_.erase(it);
  }
  last_active_[browser_id] = std::chrono::steady_clock::now();
  // The new browser starts with sound: the tab's own choice holds for it as for the old one.
  ApplyTabMute(option, option->ShowsMuted());
  option->ShowAsleep(false);
  return true;
}

bool GameTabSet::SleepTab(int browser_id) {
  CZURErudavuUI* page = FindTabPage(browser_id);
  CTabOptionUI* option = FindTabOption(browser_id);
  if (page == nullptr || option == nullptr || !page->Sleep())
    return false;
  option->ShowAsleep(true);
  return true;
}

bool GameTabSet::WakeTab(int browser_id) {
  CZURErudavuUI* page = FindTabPage(browser_id);
  if (page == nullptr || !page->IsAsleep() || !page->Wake())
    return false;
  if (CTabOptionUI* option = FindTabOption(browser_id))
    option->ShowAsleep(false);
  last_active_[browser_id] = std::chrono::steady_clock::now();
  return true;
}

void GameTabSet::RequestWake(int browser_id) {
  CZURErudavuUI* page = FindTabPage(browser_id);
  if (page == nullptr || !page->IsAsleep() || events_ == nullptr)
    return;
  events_->RequestTabWake(browser_id);
}

void GameTabSet::SetAccountAsleep(int account_id, bool asleep) {
  if (account_id == -1)
    return;
  std::vector<int> tabs;
  for (int i = 0; i < GetTabButtonCount(); ++i) {
    if (CTabOptionUI* option = GetTabOption(i);
        option && option->GetTabTag().account_id == account_id)
      tabs.push_back(option->GetTabTag().browser_id);
  }
  for (const int browser_id : tabs) {
    if (asleep)
      SleepTab(browser_id);
    else
      RequestWake(browser_id);
  }
}

bool GameTabSet::IsAccountAsleep(int account_id) const {
  bool any = false;
  for (int i = 0; account_id != -1 && i < GetTabButtonCount(); ++i) {
    CTabOptionUI* option = GetTabOption(i);
    if (option == nullptr || option->GetTabTag().account_id != account_id)
      continue;
    const CZURErudavuUI* page = FindTabPage(option->GetTabTag().browser_id);
    if (page == nullptr || !page->IsAsleep())
      return false;
    any = true;
  }
  return any;
}

CZURErudavuUI* GameTabSet::FindWakingPage() const {
  for (int i = 0; pages_ != nullptr && i < pages_->GetCount(); ++i) {
    auto* page = dynamic_cast<CZURErudavuUI*>(pages_->GetItemAt(i));
    if (page != nullptr && page->IsWaking())
      return page;
  }
  return nullptr;
}

void GameTabSet::SleepIdleTabs(std::chrono::steady_clock::duration idle,
                               bool window_shown,
                               std::chrono::steady_clock::time_point now) {
  std::map<int, std::chrono::steady_clock::time_point> seen;
  std::vector<int> due;
  for (int i = 0; i < GetTabButtonCount(); ++i) {
    CTabOptionUI* option = GetTabOption(i);
    CZURErudavuUI* page = option != nullptr ? FindTabPage(option->GetTabTag().browser_id) : nullptr;
    if (page == nullptr || page->IsAsleep())
      continue;
    const int browser_id = option->GetTabTag().browser_id;
    CefRefPtr<ZurErudavu> browser = page->GetBrowser();
    CefRefPtr<ZurErudavuHost> host = browser ? browser->GetHost() : nullptr;
    // A tab being made or loaded is no idle one; a tab playing sound is listened to, even when
    // muted: a game may count on its sound running.
    const bool active = (window_shown && option->IsSelected()) || !host || page->IsWaking() ||
                        host->IsPlayingAudio();
    const auto known = last_active_.find(browser_id);
    const auto since = active || known == last_active_.end() ? now : known->second;
    seen[browser_id] = since;
    if (now - since >= idle)
      due.push_back(browser_id);
  }
  // Tabs that went are forgotten with their browsers.
  last_active_ = std::move(seen);
  for (const int browser_id : due)
    SleepTab(browser_id);
}
