// CCefGameWnd: a game window. One browser game, whose start address came from the lobby page, with
// one tab per game session (GameTabSet), the account sidebar (one CTrumpetCtrl per alt account),
// a tool row (account manager, refresh, mute, full screen, boss key) and the frame of CGameWnd.
//
// Game windows are opened by the lobby's host window for each popup of the lobby page
// (OpenGameWindow): each runs modal, nested in that host's message handling, and is listed in the
// host's game-window registry from before its creation until it goes away. Tab events reach the
// window as posted messages and go to the registry, which offers them to every game window; only
// the window holding the browser acts.
//
// Full screen is the window's own state: a window is full screen only when it entered full screen
// itself; leaving it restores the style, place and maximised state it came from. A page of the
// selected tab that asks for full screen (a game's full-screen button) enters that same state, and
// leaves it when the page leaves (Escape, its own exit), when another tab is selected or when the
// window's full-screen key is pressed, which also takes the page out.
//
// Window thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/skin/container_ui.h"
#include "src/browser/game_event_manager.h"
#include "src/data/trumpet_store.h"
#include "src/ui/clean_up_box_closer.h"
#include "src/ui/game_tab_set.h"
#include "src/ui/game_wnd.h"
#include "src/ui/mute.h"
#include "src/ui/trumpet_ctrl.h"

class CCefSingleBrowserWnd;

class CCefGameWnd : public CGameWnd,
                    public CTrumpetEvent,
                    public CGameWndEvent,
                    public GameTabSetEvents {
 public:
  static constexpr DWORD kStyle = 0x12CF0000;  // WS_VISIBLE | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW
  static constexpr DWORD kExStyle = 0x10;      // WS_EX_ACCEPTFILES
  static constexpr UINT kIconResourceId = 131;
  static constexpr int kItemHeight = 35;
  static constexpr char16_t kAddFailedText[] =
      u"添加失败，小号列表未能写入。请确认数据文件夹可以写入，然后重试。";
  static constexpr char16_t kMoveFailedText[] =
      u"移动失败，小号顺序未能写入。请确认数据文件夹可以写入，然后重试。";
  static constexpr char16_t kMuteFailedText[] =
      u"静音设置未能写入，下次启动时不会保留。请确认数据文件夹可以写入，然后重试。";
  static constexpr char16_t kAutoSleepFailedText[] =
      u"自动休眠设置未能写入。请确认数据文件夹可以写入，然后重试。";
  // How often hidden tabs are looked at for sleeping by themselves.
  static constexpr UINT kIdleCheckMs = 1000;
  // A woken tab that never reports its load does not hold up the next one.
  static constexpr UINT kWakeStepMs = 10000;

  // `registry`: the lobby host's registry; `initial_account_id`: the account of the first tab.
  CCefGameWnd(CGameEventManager* registry, int initial_account_id);
  ~CCefGameWnd() override;

  GameTabSet& GetTabSet() { return tab_set_; }
  bool IsFullScreen() const { return full_screen_; }
  // The browser whose page holds the window's full screen; 0 for none.
  int GetFullScreenPageId() const { return page_full_screen_id_; }

  // Creates the window (no owner, default place), centres it unless maximised and runs it modal
  // until it is destroyed; the modal result (1 after a close of the client's own).
  UINT Run();

  // Adds the sidebar item of the account from the store; false when the list cannot be read.
  bool AddTrumpetItem(int account_id);
  // The add-account and new-tab buttons: opens the first of the trailing unopened accounts, or a
  // new default account.
  void AddAccountTab();
  // The close button's path: every tab goes, the window leaves the registry and closes.
  void CloseWindow();

  // --- Reopening (cef_game_wnd_session.cc) ---
  // Before Run: the window reopens `window` of the record: its place and state, and after the
  // first tab (the constructor's account) the other tabs in order, each once the one before has
  // loaded (or kRestoreStepMs passed). `done` runs once every tab is open.
  static constexpr UINT kRestoreStepMs = 10000;
  void SetRestoredSession(const kelvo::SessionWindow& window, std::function<void()> done);

  // --- CGameWnd ---
  void SetGameUrl(const CDuiString& url) override;
  void Notify(TNotifyUI& msg) override;
  void InitWindow() override;

  // --- CTrumpetEvent ---
  void OpenTrumpet(int account_id, bool first_tab) override;
  void RemoveTrumpetItem(int account_id) override;
  void MoveTrumpetUp(int account_id) override;
  void MoveTrumpetDown(int account_id) override;
  void SetAccountMute(int account_id, bool muted) override;
  void SetAccountAsleep(int account_id, bool asleep) override {
    tab_set_.SetAccountAsleep(account_id, asleep);
  }
  bool IsAccountAsleep(int account_id) const override {
    return tab_set_.IsAccountAsleep(account_id);
  }
  CDuiString AccountCostLine(int account_id) override {
    return tab_set_.AccountCostLine(account_id);
  }

  // --- CGameWndEvent ---
  HWND GetGameHwnd() const override { return hwnd_; }
  void AddTabButton(int browser_id) override;
  bool OnTabPageLoaded(int browser_id) override;
  void UpdateTabCaption(int browser_id, const CefString& title) override;
  void OpenPopupTab(int browser_id, const CefString& url) override;
  int GetTabCount() const override;
  void CloseTab(int browser_id, int account_id) override;
  void ReloadSelectedTab() override { tab_set_.ReloadSelectedTab(); }
  bool OnTabFullScreenChanged(int browser_id, bool full_screen) override;
  void CloseGameWnd(UINT result) override;
  void ToggleFullScreen() override;
  void OneKeyClean() override;
  void SwitchToNextTab() override { tab_set_.SelectNextTab(); }
  void OpenNewTab() override { tab_set_.OpenTab(-1, false); }
  void ApplyAccountMute(int account_id, bool muted) override {
    tab_set_.SetAccountMuted(account_id, muted);
  }
  bool DescribeSession(kelvo::SessionWindow* window) const override;
  bool WakeTab(int browser_id) override;

  // --- GameTabSetEvents ---
  void OnLastTabClosed() override;
  void OnAccountTabClosed(int account_id) override;
  void RequestTabWake(int browser_id) override { registry_->RequestTabWake(browser_id); }
  void SetAutoSleep(bool on) override;
  bool IsAutoSleepOn() const override;

 protected:
  LPCTSTR GetWindowClassName() const override { return u"CCefGameWnd"; }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  CControlUI* CreateControl(LPCTSTR pstrClass) override;

  // The clean-up's confirmation box ("清理完成"), which closes itself after about a second.
  virtual void ShowCleanUpDone();
  // Tells the user that the account list could not be changed, in the account dialog's way.
  virtual void ShowTrumpetFailure(const char16_t* text);
  // Whether the first list, written off this thread at a first start, is still to join the
  // sidebar.
  bool AccountListPending() const { return seed_ != nullptr; }

 private:
  // Answers true for the messages the window takes itself.
  bool OnWindowMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
  // Posted by the first list's write when it ended.
  static constexpr UINT kWmTrumpetSeeded = WM_APP + 22;
  void BuildSidebar();
  // Appends the items of the stored list; true when one is the window's first account, which
  // `open_first_account` opens.
  bool AppendStoredItems(bool open_first_account);
  // The first list, written off this thread, has landed: its items join the sidebar. Every change
  // of the sidebar calls it first, so the items keep the stored order.
  void FinishSeed();
  // Appends the sidebar item for one list entry (compact JSON); null when it has no usable id.
  CTrumpetCtrl* AppendTrumpetItem(const std::string& record);
  CContainerUI* TrumpetList() const;
  CTrumpetCtrl* TrumpetItemAt(int index) const;
  // After a failed swap of the accounts a and b: puts `item` back at `index` and tells the user
  // when the store holds both (its write failed).
  void KeepStoredOrder(CTrumpetCtrl* item, int index, int a, int b);

  void ShowMuteState();
  void EnterFullScreen();
  void LeaveFullScreen();
  // Takes the page that holds the full screen out of it; the window stays as it is.
  void EndPageFullScreen();
  // Another tab was selected: a page's full screen ends with its tab.
  void OnTabSelected();
  // Moves and sizes are written to the record once they settle; true for the session's timers.
  bool OnSessionMessage(UINT uMsg, WPARAM wParam);
  void OpenNextRestoredTab();
  // Sleep (cef_game_wnd_sleep.cc): the timers' part; true for their messages.
  bool OnSleepMessage(UINT uMsg, WPARAM wParam);
  void StartSleepTimers();
  // A tab of this window that was waking loaded or goes: the next one may wake.
  void EndWakeTurn();
  // The window goes: a turn one of its tabs held passes on.
  void GiveBackWakeTurn();

  GameTabSet tab_set_;
  CGameEventManager* registry_;
  int initial_account_id_;
  bool full_screen_ = false;
  bool was_maximized_ = false;
  int page_full_screen_id_ = 0;
  bool full_screen_for_page_ = false;  // entered for the page, and left with it
  LONG saved_style_ = 0;
  RECT saved_rect_{};
  bool left_registry_ = false;
  // Closes the clean-up confirmation after a second, never holding up this window.
  kelvo::ui::CleanUpBoxCloser box_closer_;

  // The mute option of every game window shows the client's one sound switch, wherever it was
  // last flipped.
  kelvo::win::ProcessAudioSession::Subscription mute_watch_;
  // The five default accounts of a first start, on their way to disk.
  std::unique_ptr<kelvo::TrumpetSeed> seed_;
  // Reopening: the accounts of the tabs still to open, the place to take, what to call at the end.
  std::vector<int> restore_tabs_;
  std::function<void()> restore_done_;
  RECT restore_rect_{};
  bool restore_maximized_ = true;
  bool restoring_ = false;
  // The window's place when it was last neither maximised nor minimised.
  RECT normal_rect_{};
};

// Opens a game window for a popup of the lobby page and runs it modal: the GameWindowOpener of the
// lobby's host window.
void OpenGameWindow(CCefSingleBrowserWnd& host, const CefString& url);
