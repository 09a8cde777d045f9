// The sound of single tabs: an account's own mute, asked for from a tab's menu or its sidebar
// item, held by every tab of that account; the client-wide mute stays on top of it in the engine.
// The tab's menu also puts the tab to sleep or wakes it, and turns sleeping by itself on or off.
#include "src/ui/game_tab_set.h"

#include "platform/win/windows/winuser.h"

namespace {

constexpr char16_t kMuteAccount[] = u"静音此账号";
constexpr char16_t kUnmuteAccount[] = u"取消静音此账号";
constexpr char16_t kMuteTab[] = u"静音此标签";
constexpr char16_t kUnmuteTab[] = u"取消静音此标签";
constexpr char16_t kSleepTab[] = u"休眠此标签";
constexpr char16_t kWakeTab[] = u"唤醒此标签";
constexpr char16_t kAutoSleep[] = u"闲置的标签自动休眠";

}  // namespace

void GameTabSet::ShowTabMenu(CTabOptionUI* option) {
  if (option == nullptr || events_ == nullptr)
    return;
  const TabTag tag = option->GetTabTag();
  const bool muted = option->ShowsMuted();
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr)
    return;
  const char16_t* text = tag.account_id != -1 ? (muted ? kUnmuteAccount : kMuteAccount)
                                              : (muted ? kUnmuteTab : kMuteTab);
  AppendMenuW(menu, MF_STRING, kTabMenuMute, text);
  CZURErudavuUI* page = FindTabPage(tag.browser_id);
  const bool asleep = page != nullptr && page->IsAsleep();
  // A tab without a browser yet has nothing to give up.
  AppendMenuW(menu, MF_STRING | (page != nullptr && (asleep || page->GetBrowser()) ? 0 : MF_GRAYED),
              kTabMenuSleep, asleep ? kWakeTab : kSleepTab);
  const bool auto_sleep = events_->IsAutoSleepOn();
  AppendMenuW(menu, MF_STRING | (auto_sleep ? MF_CHECKED : 0), kTabMenuAutoSleep, kAutoSleep);
  POINT cursor{};
  GetCursorPos(&cursor);
  SetForegroundWindow(owner_);
  const UINT command = static_cast<UINT>(
      TrackPopupMenu(menu, TPM_RETURNCMD, cursor.x, cursor.y, 0, owner_, nullptr));
  DestroyMenu(menu);
  // The menu ran a loop of its own: the tab may have closed meanwhile, so it is looked up again.
  if (command == kTabMenuSleep) {
    if (CZURErudavuUI* now = FindTabPage(tag.browser_id); now != nullptr && now->IsAsleep())
      RequestWake(tag.browser_id);
    else
      SleepTab(tag.browser_id);
    return;
  }
  if (command == kTabMenuAutoSleep) {
    events_->SetAutoSleep(!auto_sleep);
    return;
  }
  if (command != kTabMenuMute)
    return;
  if (tag.account_id != -1)
    events_->SetAccountMute(tag.account_id, !muted);
  else
    SetTabMuted(tag.browser_id, !muted);
}

void GameTabSet::SetAccountMuted(int account_id, bool muted) {
  if (account_id == -1)
    return;
  for (int i = 0; i < GetTabButtonCount(); ++i) {
    CTabOptionUI* option = GetTabOption(i);
    if (option != nullptr && option->GetTabTag().account_id == account_id)
      ApplyTabMute(option, muted);
  }
}

void GameTabSet::SetTabMuted(int browser_id, bool muted) {
  for (int i = 0; i < GetTabButtonCount(); ++i) {
    CTabOptionUI* option = GetTabOption(i);
    if (option != nullptr && option->GetTabTag().browser_id == browser_id)
      ApplyTabMute(option, muted);
  }
}

void GameTabSet::ApplyTabMute(CTabOptionUI* option, bool muted) {
  option->ShowMuted(muted);
  CZURErudavuUI* page = FindTabPage(option->GetTabTag().browser_id);
  CefRefPtr<ZurErudavu> browser = page != nullptr ? page->GetBrowser() : nullptr;
  if (CefRefPtr<ZurErudavuHost> host = browser ? browser->GetHost() : nullptr)
    host->SetAudioMuted(muted);
}
