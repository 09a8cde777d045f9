/*
 * Keeps the pages and tab buttons of one window paired while tabs open, change and close. Opening
 * takes two steps: AddTabPage puts a page into the layout, and AddTabButton, called later with the
 * browser's id, makes the button and moves the page to the same index. From then on a button finds
 * its page through the browser id in its option's tag. OnTabNotify turns the user's clicks into
 * posted messages, selections, menus and wake requests.
 */
#include "src/ui/game_tab_set.h"

#include "platform/win/system/debug_output.h"
#include "src/browser/browser_cache_folder.h"
#include "src/browser/cef_client_handler.h"
#include "src/browser/window_messages.h"
#include "src/data/trumpet_store.h"

// Keeps plain pointers and owns none of them, so the controls and the event receiver must outlive
// their use here.
void GameTabSet::Attach(HWND owner,
                        CContainerUI* strip,
                        CTabLayoutUI* pages,
                        CControlUI* new_tab_button,
                        GameTabSetEvents* events) {
  owner_ = owner;
  strip_ = strip;
  pages_ = pages;
  new_tab_button_ = new_tab_button;
  events_ = events;
}

int GameTabSet::GetTabButtonCount() const {
  if (strip_ == nullptr)
    return 0;
  // Everything before the new-tab button is a tab button.
  const int index = new_tab_button_ != nullptr ? strip_->GetItemIndex(new_tab_button_) : -1;
  // Without the new-tab button in the strip, the count is all items but two and never below 0:
  // five items give 3, an emptied strip gives 0.
  return index >= 0 ? index : std::max(0, strip_->GetCount() - 2);
}

CTabOptionUI* GameTabSet::GetTabOption(int index) const {
  if (index < 0 || index >= GetTabButtonCount())
    return nullptr;
  return TabOptionOf(strip_->GetItemAt(index));
}

void GameTabSet::OpenTab(int account_id, bool first_tab) {
  OutputDebugStringA(("启动游戏：" + game_url_.ToUtf8() + "\n").c_str());
  // AddTabPage takes the account from this member, so it must be set first. It also stays in force
  // for pages added later.
  current_account_id_ = account_id;
  AddTabPage(game_url_, first_tab, false);
}

CZURErudavuUI* GameTabSet::AddTabPage(const CDuiString& url, bool shared, bool popup) {
  if (pages_ == nullptr)
    return nullptr;
  auto page = std::make_unique<CZURErudavuUI>(current_account_id_, shared, popup);
  page->SetName(u"BrowserTag");
  page->SetUrl(url);
  CZURErudavuUI* added = page.get();
  // The id is read when the request runs, not now, because the page has yet to start its browser
  // and gets another one each time it wakes. The callback is in place before the page joins the
  // layout.
  added->SetWakeRequest([this, added] { RequestWake(added->GetBrowserId()); });
  // Joining the layout creates the page's window and starts its browser.
  if (!pages_->Add(page.release()))
    return nullptr;
  return added;
}

CZURErudavuUI* GameTabSet::FindTabPage(int browser_id) const {
  return FindTabPage(browser_id, nullptr);
}

CZURErudavuUI* GameTabSet::FindTabPage(int browser_id, int* account_id) const {
  if (pages_ == nullptr || browser_id == 0)
    return nullptr;
  for (int i = 0; i < pages_->GetCount(); ++i) {
    auto* page = dynamic_cast<CZURErudavuUI*>(pages_->GetItemAt(i));
    if (page != nullptr && page->HasBrowserId(browser_id)) {
      // Written only on a hit, so a caller can preset its own default, as OpenPopupTab does with
      // -1.
      if (account_id != nullptr)
        *account_id = page->GetAccountId();
      return page;
    }
  }
  return nullptr;
}

void GameTabSet::AddTabButton(int browser_id) {
  CZURErudavuUI* page = FindTabPage(browser_id);
  // The order of the tests matters: FollowWokenBrowser gets a page only once it is known to exist.
  // When it answers true, the tab already has its button, and a second one must not be made.
  if (strip_ == nullptr || page == nullptr || FollowWokenBrowser(page))
    return;
  for (int i = 0; i < GetTabButtonCount(); ++i) {
    CTabOptionUI* option = GetTabOption(i);
    if (option != nullptr && option->GetTabTag().browser_id == browser_id)
      return;  // a second announcement of the same browser
  }
  // This one index serves both the button and its page. With two tabs open and pages C and D
  // waiting at 2 and 3, D reporting first gets button 2; its page moves to 2 and C's slides to 3.
  const int index = GetTabButtonCount();
  CTabOptionUI* option = nullptr;
  CHorizontalLayoutUI* button = MakeTabButton({browser_id, page->GetAccountId()}, &option);
  if (!strip_->AddAt(button, index))
    return;
  // The tab's browser changes when it wakes: the tag says which one it is at the time.
  option->SetCostLine([this, option] {
    return CostLine(option->GetTabTag().browser_id, option->GetTabTag().account_id);
  });
  // Page i belongs to tab button i, whatever order the browsers were announced in.
  pages_->SetItemIndex(page, index);
  option->SetText(page->GetText());
  // The account's kept choice holds for each new browser of it.
  if (page->GetAccountId() != -1) {
    for (const kelvo::TrumpetAccount& entry : kelvo::TrumpetStore::ListTrumpets()) {
      if (entry.id == page->GetAccountId()) {
        ApplyTabMute(option, entry.muted);
        break;
      }
    }
  }
  option->Selected(true);  // "selectchanged" shows the page
  pages_->SelectItem(page);
  strip_->NeedUpdate();
}

void GameTabSet::UpdateTabCaption(int browser_id, const CDuiString& title) {
  for (int i = 0; i < GetTabButtonCount(); ++i) {
    CTabOptionUI* option = GetTabOption(i);
    if (option == nullptr || option->GetTabTag().browser_id != browser_id)
      continue;
    const int account_id = option->GetTabTag().account_id;
    if (account_id == -1) {
      option->SetText(title);
      continue;
    }
    // Listing needs no password: the keyring is not asked for a caption.
    for (const kelvo::TrumpetAccount& entry : kelvo::TrumpetStore::ListTrumpets()) {
      if (entry.id != account_id)
        continue;
      // Nickname "A" and title "B" give "A | B". The tooltip is set as well, since the option may
      // cut a long caption short. An account that is not in the list leaves both as they were.
      CDuiString caption = CDuiString::FromUtf8(entry.nickname);
      caption += u" | ";
      caption += title;
      option->SetText(caption);
      option->SetToolTip(caption);
      break;
    }
  }
}

void GameTabSet::OpenPopupTab(int browser_id, const CDuiString& url) {
  int account_id = -1;
  // An unknown opener ends here, before the kept account and address are touched. Otherwise both
  // are replaced, and the account must be set before AddTabPage reads it.
  if (FindTabPage(browser_id, &account_id) == nullptr)
    return;
  current_account_id_ = account_id;
  game_url_ = url;
  AddTabPage(url, false, true);
}

void GameTabSet::CloseTab(int browser_id, int account_id) {
  CZURErudavuUI* page = FindTabPage(browser_id);
  if (page == nullptr)
    return;
  // The account's folder goes once this tab's browser is gone, and only if no other live browser
  // (another tab of the account) uses it then. A sleeping tab holds its folder no longer.
  page->ReleaseFolderHold();
  // The client handler comes from the page, so this has to happen before the page is removed.
  if (account_id != -1)
    RemoveCacheFolderWhenClosed(page->GetClientHandler().get(),
                                BrowserCacheFolder(account_id, false));
  // The browser is shut down while its page is still in the layout. Remove may destroy the page,
  // so the code after it goes by browser_id and leaves the pointer alone.
  page->ShutDownBrowser();
  pages_->Remove(page);
  if (pages_->GetCount() == 0) {
    // No tab left: the window goes.
    if (strip_ != nullptr)
      strip_->RemoveAll();
    if (events_ != nullptr)
      events_->OnLastTabClosed();
    // The window closes after that event, so no button is looked for or selected, and
    // OnAccountTabClosed is not called on this path.
    return;
  }
  for (int i = 0; i < GetTabButtonCount(); ++i) {
    CTabOptionUI* option = GetTabOption(i);
    if (option != nullptr && option->GetTabTag().browser_id == browser_id) {
      strip_->RemoveAt(i);
      if (strip_->GetParent() != nullptr)
        strip_->GetParent()->NeedUpdate();
      break;
    }
  }
  // The rightmost remaining tab is selected, whichever one was closed. If only pages still waiting
  // for their buttons are left, the index is -1 and SelectTabButton does nothing.
  SelectTabButton(GetTabButtonCount() - 1);
  if (account_id != -1 && events_ != nullptr)
    events_->OnAccountTabClosed(account_id);
}

void GameTabSet::SelectTabButton(int index) {
  CTabOptionUI* option = GetTabOption(index);
  if (option == nullptr)
    return;
  option->Selected(true);
  if (CZURErudavuUI* page = FindTabPage(option->GetTabTag().browser_id))
    pages_->SelectItem(page);
}

void GameTabSet::SelectNextTab() {
  const int count = GetTabButtonCount();
  for (int i = 0; i < count; ++i) {
    CTabOptionUI* option = GetTabOption(i);
    if (option != nullptr && option->IsSelected()) {
      // With three tabs, the one after index 2 is (2 + 1) % 3 = 0. When there are no tabs the loop
      // body never runs, so there is no division by zero.
      SelectTabButton((i + 1) % count);
      return;
    }
  }
  SelectTabButton(0);
}

void GameTabSet::OnTabNotify(TNotifyUI& msg) {
  if (msg.pSender == nullptr)
    return;
  const CDuiString name = msg.pSender->GetName();
  if (msg.sType == DUI_MSGTYPE_CLICK) {
    if (name.Find(u"CloseTabBtn") >= 0) {
      // The close button carries no tag of its own; its parent is the tab button, whose option
      // knows the tab.
      CTabOptionUI* option = TabOptionOf(msg.pSender->GetParent());
      if (option != nullptr && owner_ != nullptr) {
        // Posted rather than handled here, so the button is not taken down while its own
        // notification is still running. The message carries ids instead of pointers, and CloseTab
        // ignores an id that no longer has a page.
        PostMessageW(owner_, WM_TAB_CLOSE_CLICKED,
                     static_cast<WPARAM>(option->GetTabTag().browser_id),
                     static_cast<LPARAM>(option->GetTabTag().account_id));
      }
    } else if (name.CompareNoCase(u"refresh_btn") == 0 && owner_ != nullptr) {
      PostMessageW(owner_, WM_TAB_REFRESH, 0, 0);
    } else if (name.Find(u"BrowserOption") >= 0) {
      // A click on the tab shown already changes no selection; a sleeping one wakes all the same.
      if (auto* option = dynamic_cast<CTabOptionUI*>(msg.pSender))
        RequestWake(option->GetTabTag().browser_id);
    }
  } else if (msg.sType == DUI_MSGTYPE_MENU && name.Find(u"BrowserOption") >= 0) {
    ShowTabMenu(dynamic_cast<CTabOptionUI*>(msg.pSender));
  } else if (msg.sType == DUI_MSGTYPE_SELECTCHANGED && name.Find(u"BrowserOption") >= 0) {
    auto* option = dynamic_cast<CTabOptionUI*>(msg.pSender);
    // An option that reports losing its selection must not bring its page to the front; only the
    // newly selected one goes on.
    if (option == nullptr || !option->IsSelected() || pages_ == nullptr)
      return;
    if (CZURErudavuUI* page = FindTabPage(option->GetTabTag().browser_id)) {
      pages_->SelectItem(page);
      RequestWake(option->GetTabTag().browser_id);
    }
  }
}

void GameTabSet::ReloadSelectedTab() {
  for (int i = 0; i < GetTabButtonCount(); ++i) {
    CTabOptionUI* option = GetTabOption(i);
    if (option == nullptr || !option->IsSelected())
      continue;
    // A selected tab whose page cannot be found is passed over quietly, and no other tab is
    // reloaded in its place.
    if (CZURErudavuUI* page = FindTabPage(option->GetTabTag().browser_id))
      page->Reload();
    return;
  }
}

void GameTabSet::RemoveAllTabs() {
  if (pages_ != nullptr)
    pages_->RemoveAll();
  // This empties the whole strip, the new-tab button and the filler included, so it suits only a
  // window that is going away.
  if (strip_ != nullptr)
    strip_->RemoveAll();
}

int GameTabSet::GetTabPageCount() const {
  return pages_ != nullptr ? pages_->GetCount() : 0;
}
