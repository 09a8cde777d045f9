// CMainWnd: the client's main window. A frameless, resizable skin window ("mainWnd.xml") whose
// whole client area is the lobby page; it owns the tray icon and its menu, takes the global
// hotkeys and the primary account id, and acts on every window at once through CMainWndEvent.
// Closing it, however the close arrives, closes every game window, sends the close report,
// removes the tray icon and ends the message loop; the window itself stays until the entry point
// lets go of the object after the loop.
//
// Window thread only. One per process.
#pragma once

#include <memory>
#include <vector>

#include "platform/skin/window_impl_base.h"
#include "platform/win/desktop/tray_icon.h"
#include "src/net/start_report.h"
#include "src/ui/clean_up_box_closer.h"
#include "src/ui/game_tab_set.h"
#include "src/ui/main_wnd_event.h"
#include "src/ui/session_restorer.h"
#include "src/ui/window_shadow.h"

class CCefSingleBrowserUI;
class CGameWndEvent;
class CGameWindowRegistry;

class CMainWnd : public WindowImplBase, public CMainWndEvent {
 public:
  // The tray icon's id and menu commands.
  static constexpr UINT kTrayIconId = 1;
  static constexpr UINT kTrayCommandShow = 3025;
  static constexpr UINT kTrayCommandExit = 3026;
  // The executable's icon resource: window and tray icon.
  static constexpr WORD kIconResourceId = 131;

  CMainWnd();
  ~CMainWnd() override;

  int GetPrimaryAccountId() const { return primary_account_id_; }
  CCefSingleBrowserUI* GetLobbyBrowser() const { return lobby_; }
  // The start report the lobby's first request waits for; none: the lobby loads at once. Set
  // before the window is created.
  void SetStartReport(kelvo::CStartReport* report) { start_report_ = report; }
  kelvo::ui::WindowShadow* GetShadow() const { return shadow_.get(); }

  // --- CMainWndEvent ---
  void OnExitApp() override;
  void OnShowAll(bool show) override;
  void OnBossKey() override;
  void OnFullScreen() override;
  void OnOneKeyClean() override;
  void OnSwitchTab() override;
  void OnNewTab() override;
  void OnRefresh() override;

  // --- WindowImplBase ---
  void InitWindow() override;
  void Notify(TNotifyUI& msg) override;
  CControlUI* CreateControl(LPCTSTR pstrClass) override;

 protected:
  LPCTSTR GetWindowClassName() const override { return u"CMainWnd"; }
  CDuiString GetSkinFolder() override { return u""; }
  CDuiString GetSkinFile() override { return u"mainWnd.xml"; }

  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnNcCalcSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

  // Shows the tray menu at `point` (screen) and answers the chosen command, 0 when dismissed.
  virtual UINT TrackTrayMenu(HMENU menu, POINT point);
  // The tray menu: "显示主界面", a separator, "退出". The caller destroys it.
  static HMENU CreateTrayMenu();
  // The confirmation of the client-wide clean-up; it closes itself after about a second.
  virtual void ShowCleanUpDone();
  // Sends the close report; the answer is not looked at.
  virtual void SendCloseReport();
  // Offers to reopen the game windows of the last run (main_wnd_session.cc): 1 for "恢复", 0 for
  // "忽略", -1 when the offer could not be shown (nothing is reopened).
  virtual int OfferSessionRestore(std::size_t windows, std::size_t tabs);

 private:
  void OnTrayNotify(LPARAM mouse_message);
  void OnHotkey(WPARAM id);
  void OnSetPrimaryAccount(int account_id);
  void RemoveTrayIcon();
  // Closes every game window, last first, and takes it off the registry.
  void CloseAllGameWindows();
  // Once after start: the offer to reopen what the last run left open, and its answer.
  static constexpr UINT kOfferSessionMessage = WM_USER + 5100;
  void OnSessionOffer();

  // The registry of the lobby's host window, null before the lobby control has its window.
  CGameWindowRegistry* Registry() const;
  // The registry's game windows now, in the order they opened (empty without a registry).
  std::vector<CGameWndEvent*> GameWindows() const;
  CGameWndEvent* FocusedGameWindow() const;

  NOTIFYICONDATAW tray_{};
  bool tray_added_ = false;
  std::unique_ptr<kelvo::ui::WindowShadow> shadow_;
  CCefSingleBrowserUI* lobby_ = nullptr;  // owned by the control tree
  kelvo::CStartReport* start_report_ = nullptr;
  int primary_account_id_ = -1;
  // Has no controls: it is the current tab set until a game window opens and after the last
  // one went.
  GameTabSet tab_set_;
  bool closed_ = false;
  // Closes the clean-up confirmation after a second, never holding up this window.
  kelvo::ui::CleanUpBoxCloser box_closer_;
  std::unique_ptr<SessionRestorer> restorer_;
};
