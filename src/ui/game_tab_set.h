// GameTabSet: the tabs of one game window. A tab is a page of the window's "Tab_Browser" layout
// (a game tab control running one browser) and a tab button in the title row's strip
// ("HLayout_TitleBar_Tab": the tab buttons, then "Btn_NewLabel", then a filler). A page is made at
// once; its button follows when its browser reports its creation, tagged with the browser's id,
// by which every later event of that browser finds its tab.
//
// Page order follows button order: when a tab's button appears, its page moves to the same index,
// so page i and tab button i always belong together (pages still waiting for their browser come
// after the rest). The main window's set has no controls; it only stands as the current tab set
// until a game window opens.
//
// Window thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <set>

#include "platform/skin/container_ui.h"
#include "platform/skin/tab_layout_ui.h"
#include "src/browser/current_tab_set.h"
#include "src/browser/zurerudavu_ui.h"
#include "src/ui/game_tab_button.h"

// How the tab set reaches its window.
class GameTabSetEvents {
 public:
  virtual ~GameTabSetEvents() = default;
  // The last tab was closed: the window leaves the registry and closes.
  virtual void OnLastTabClosed() = 0;
  // The user closed a tab of that account (never -1).
  virtual void OnAccountTabClosed(int account_id) = 0;
  // The user asked from a tab's menu to set that account's own sound switch (never -1).
  virtual void SetAccountMute(int account_id, bool muted) = 0;
  // The user asked to see a sleeping tab (selected it, clicked its page): it wakes in its turn,
  // through GameTabSet::WakeTab.
  virtual void RequestTabWake(int /*browser_id*/) {}
  // The player turned sleeping by itself on or off from a tab's menu.
  virtual void SetAutoSleep(bool /*on*/) {}
  virtual bool IsAutoSleepOn() const { return false; }
};

class GameTabSet : public CTabSetTarget {
 public:
  GameTabSet() = default;
  GameTabSet(const GameTabSet&) = delete;
  GameTabSet& operator=(const GameTabSet&) = delete;

  // The window's controls; each may be null (the main window's set has none).
  void Attach(HWND owner,
              CContainerUI* strip,
              CTabLayoutUI* pages,
              CControlUI* new_tab_button,
              GameTabSetEvents* events);

  // The address new tabs open; replaced by every popup opened as a tab.
  void SetGameUrl(const CDuiString& url) { game_url_ = url; }
  const CDuiString& GetGameUrl() const { return game_url_; }

  // --- CTabSetTarget ---
  HWND GetOwnerWindow() const override { return owner_; }
  int GetCurrentAccountId() const override { return current_account_id_; }
  CTabLayoutUI* GetTabPages() const override { return pages_; }

  // Opens a tab for the account (-1: none) at the game URL; the first tab of a window uses the
  // shared storage.
  void OpenTab(int account_id, bool first_tab);
  // Appends a page for the current account id; null without a page layout.
  CZURErudavuUI* AddTabPage(const CDuiString& url, bool shared, bool popup);
  // The page whose browser has that id, or null.
  CZURErudavuUI* FindTabPage(int browser_id) const;
  CZURErudavuUI* FindTabPage(int browser_id, int* account_id) const;

  // The browser of one of this set's pages exists: its tab button appears, selected.
  void AddTabButton(int browser_id);
  // The tab's caption: the title, after the account's nickname for an account tab.
  void UpdateTabCaption(int browser_id, const CDuiString& title);
  // A page of this set asked for a popup: it opens as a new tab of the same account, and later
  // tabs open its address.
  void OpenPopupTab(int browser_id, const CDuiString& url);
  // Closes the tab of that browser; account_id is the account whose sidebar item goes back to
  // not opened (-1: none). Closing the last tab closes the window.
  void CloseTab(int browser_id, int account_id);
  // Every notification of the window: tab buttons, their close buttons and "refresh_btn".
  void OnTabNotify(TNotifyUI& msg);
  // Reloads the page of the selected tab button.
  void ReloadSelectedTab();
  // Selects the tab after the selected one, wrapping round.
  void SelectNextTab();
  // Takes every page and tab button down (the window is closing).
  void RemoveAllTabs();

  // --- Sound of single tabs (game_tab_set_mute.cc) ---
  // The menu of a tab button's option: mutes or unmutes the tab's account (or the tab alone
  // when it has none).
  static constexpr UINT kTabMenuMute = 1;
  void ShowTabMenu(CTabOptionUI* option);
  // Every tab of the account here plays or stops its sound and shows it.
  void SetAccountMuted(int account_id, bool muted);
  // The tab of that browser (of any account) plays or stops its sound and shows it.
  void SetTabMuted(int browser_id, bool muted);

  // --- Sleeping tabs (game_tab_set_sleep.cc) ---
  static constexpr UINT kTabMenuSleep = 2;
  static constexpr UINT kTabMenuAutoSleep = 3;
  // Puts the tab of that browser to sleep and shows it; false when it has no browser to close.
  bool SleepTab(int browser_id);
  // Wakes the sleeping tab that answers to that id; false when there is none.
  bool WakeTab(int browser_id);
  // Asks for the tab to wake in its turn; nothing unless it sleeps.
  void RequestWake(int browser_id);
  // Every tab of the account here goes to sleep, or asks to wake.
  void SetAccountAsleep(int account_id, bool asleep);
  // Whether the account has tabs here and all of them sleep.
  bool IsAccountAsleep(int account_id) const;
  // Puts to sleep every tab that has been hidden and silent for `idle` (as of `now`); a tab is
  // seen unless it is not the selected one or its window is not shown. Tabs not yet loaded and
  // tabs that play sound count as seen.
  void SleepIdleTabs(std::chrono::steady_clock::duration idle,
                     bool window_shown,
                     std::chrono::steady_clock::time_point now);
  // The page of a tab that woke and has not loaded yet, or null.
  CZURErudavuUI* FindWakingPage() const;

  // --- What tabs cost (game_tab_set_cost.cc) ---
  // "内存 … · CPU …" of the processes of the tab's account in this window (of the tab alone when
  // it has none); CPU is the share of one processor since the line was last made.
  // The skin asks for a tip on every pointer move: a line younger than kCostLineReuse is shown
  // again as it is, so /proc is read about once a second and the share is taken over that time.
  static constexpr std::chrono::milliseconds kCostLineReuse{900};
  CDuiString CostLine(int browser_id, int account_id);
  // The same for the account's tabs here as a whole (its sidebar item's); empty without tabs.
  CDuiString AccountCostLine(int account_id);

  int GetTabButtonCount() const;
  // Pages, with or without their browser yet (a tab button comes once the browser exists).
  int GetTabPageCount() const;
  // The option of tab button i, or null.
  CTabOptionUI* GetTabOption(int index) const;

 private:
  void SelectTabButton(int index);
  void ApplyTabMute(CTabOptionUI* option, bool muted);
  CTabOptionUI* FindTabOption(int browser_id) const;
  // The option of a tab that woke follows its new browser; false when `page` did not wake.
  bool FollowWokenBrowser(CZURErudavuUI* page);

  CContainerUI* strip_ = nullptr;
  CTabLayoutUI* pages_ = nullptr;
  CControlUI* new_tab_button_ = nullptr;
  CDuiString game_url_;
  HWND owner_ = nullptr;
  int current_account_id_ = -1;
  GameTabSetEvents* events_ = nullptr;
  // The last cost sample of each set of processes: when, and the processor time they had used.
  struct CostSample {
    std::chrono::steady_clock::time_point at;
    std::uint64_t cpu_time_ns = 0;
    CDuiString line;  // what was shown for it
  };
  std::map<std::set<int>, CostSample> cost_samples_;
  // When each tab (by browser id) was last seen or heard.
  std::map<int, std::chrono::steady_clock::time_point> last_active_;
};
