// The sound of single tabs: an account's own mute, asked for from a tab's menu or its sidebar
// item, held by every tab of that account; the client-wide mute stays on top of it in the engine.
#include "src/ui/game_tab_set.h"

#include "platform/win/windows/winuser.h"

namespace {

constexpr char16_t kMuteAccount[] = u"静音此账号";
constexpr char16_t kUnmuteAccount[] = u"取消静音此账号";
constexpr char16_t kMuteTab[] = u"静音此标签";
constexpr char16_t kUnmuteTab[] = u"取消静音此标签";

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
  POINT cursor{};
  GetCursorPos(&cursor);
  SetForegroundWindow(owner_);
  const UINT command = static_cast<UINT>(
      TrackPopupMenu(menu, TPM_RETURNCMD, cursor.x, cursor.y, 0, owner_, nullptr));
  DestroyMenu(menu);
  if (command != kTabMenuMute)
    return;
  // The menu ran a loop of its own: the tab may have closed meanwhile, so it is looked up again.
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
