// CZURErudavuUI: one tab page of a game window. It owns a child window (CZURErudavuWnd), the
// tab's client handler and the browser the engine creates in that window. The tab set builds it
// in code, sets its URL and inserts it into the window's "Tab_Browser" layout; joining the layout
// creates the window and starts the browser.
//
// Storage: each tab's browser stores its cookies and cache in the folder of its account
// ("<data>/cacheData/<id>", -1 included) or, for the shared kind, "<data>/cacheData/interface".
// The folder is emptied before the browser is created; when a live browser still uses it, it is
// emptied through the engine and the browser is created only once that has finished.
//
// Sleep: the tab closes its browser (its web process goes with it) and keeps what it needs to come
// back: its page control and tab button, the address its page had, and its storage folder, held
// live so that no clear or new browser empties it. It keeps answering to the id of the browser it
// had until it wakes, when a new browser is made on the same folder at that address; the old
// browser's late messages reach nobody.
//
// When the page's web process ends, the tab shows a short notice in place of the game and
// reloads; after kMaxAutomaticReloads ends within kCrashWindow it waits for the user's refresh.
//
// Window thread only.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <utility>

#include "platform/skin/control_ui.h"
#include "src/browser/browser_cache_folder.h"
#include "src/browser/cef_client_handler.h"
#include "src/browser/page_recovery.h"

class CZURErudavuWnd;
namespace kelvo::autologin {
struct AccountRead;
}

class CZURErudavuUI : public CControlUI {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kMaxAutomaticReloads = 2;
  static constexpr Clock::duration kCrashWindow = std::chrono::minutes(1);

  CZURErudavuUI(int account_id, bool shared_cache, bool fall_back_to_shared);
  ~CZURErudavuUI() override;

  void SetUrl(const CDuiString& url) { url_ = url; }
  const CDuiString& GetUrl() const { return url_; }
  int GetAccountId() const { return account_id_; }
  bool UsesSharedCache() const { return shared_cache_; }
  bool FallsBackToShared() const { return fall_back_to_shared_; }
  // Read and written only by the auto-login; -1 at construction.
  int GetAutoLoginState() const { return auto_login_state_; }
  void SetAutoLoginState(int state) { auto_login_state_ = state; }
  // The auto-login's account read under way off the window thread (auto_login.h).
  void SetPendingAccountRead(std::shared_ptr<kelvo::autologin::AccountRead> read) {
    pending_account_read_ = std::move(read);
  }
  std::shared_ptr<kelvo::autologin::AccountRead> TakePendingAccountRead() {
    return std::exchange(pending_account_read_, nullptr);
  }
  bool HasPendingAccountRead() const { return pending_account_read_ != nullptr; }

  CefRefPtr<CCefClientHandler> GetClientHandler() const { return handler_; }
  // The tab's browser; null until it exists and after it closed.
  CefRefPtr<ZurErudavu> GetBrowser() const;
  // 0 until the browser exists. A sleeping tab, and a woken one until its new browser exists,
  // answers the id of the browser it had.
  int GetBrowserId() const;
  // Whether `browser_id` is this tab's: its browser's, or the one it had before it woke while
  // the new one is not yet known to its tab button.
  bool HasBrowserId(int browser_id) const;
  bool IsBrowserClosing() const { return handler_ && handler_->IsClosing(); }
  // The folder the browser was (or is being) created on; empty before DoInit.
  const std::string& GetStorageFolder() const { return storage_folder_; }
  // The child window; null before DoInit and after it went.
  HWND GetHostHwnd() const;

  // Moves the browser window out of the tab to a hidden parent and asks the engine to close the
  // browser (not forced), unless it is closing already. Nothing before the browser exists.
  void ShutDownBrowser();
  // --- Sleep ---
  // Closes the browser and keeps the tab (see above). False when there is no browser to close
  // (before it exists, asleep already, or closing).
  bool Sleep();
  // Makes a new browser at the address the page had; the tab logs in again as on any first
  // load. False unless asleep (or without its window).
  bool Wake();
  bool IsAsleep() const { return asleep_; }
  // Woken and not yet loaded.
  bool IsWaking() const { return waking_; }
  void FinishWaking() { waking_ = false; }
  // The id of the browser the tab had before it woke, until its tab button follows the new one;
  // 0 otherwise.
  int GetWokenFromId() const { return woken_from_; }
  void ForgetWokenFromId() { woken_from_ = 0; }
  // Whether `browser_id` is a browser this tab closed to sleep: its messages are late ones.
  bool IsFormerBrowser(int browser_id) const {
    return browser_id != 0 && browser_id == former_id_ && browser_id != CurrentBrowserId();
  }
  // The tab is closing for good: its folder follows the rule for closed tabs from now on.
  void ReleaseFolderHold() { folder_hold_.Release(); }
  // The address the tab wakes at.
  const CDuiString& GetWakeUrl() const { return wake_url_; }
  // Called when the user clicks the sleeping tab's page: the owner queues the wake.
  void SetWakeRequest(std::function<void()> request) { wake_request_ = std::move(request); }

  // The user's refresh: leaves a crash notice and reloads the page.
  void Reload();
  // The notice shown in place of the game; empty when the game shows.
  const CDuiString& GetNotice() const { return notice_; }

  // --- Called by the tab's window ---
  void OnRenderProcessGone();
  void OnPageLoaded();
  // The browser began to close: when nobody here asked for it, the page closed itself
  // (window.close()) and the tab goes as from its close button.
  void OnBrowserClosing();
  void OnHostWndGone();
  // The page could not be loaded for a network reason (page_recovery.h).
  void OnNetworkFailure(NetworkFailure failure);
  // The automatic try (timer, network back) or the user's 重试: loads the failed page again.
  void RetryFailedPage();
  const CPageRecovery& recovery() const { return recovery_; }

  // --- CControlUI ---
  LPCTSTR GetClass() const override { return u"CEF3BrowserUI"; }
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void SetVisible(bool bVisible = true) override;
  void SetInternVisible(bool bVisible = true) override;
  void DoInit() override;
  void DoPaint(cairo_t* cr, const RECT& rcPaint) override;
  void DoEvent(TEventUI& event) override;

  // Replaces the clock the crash count reads (tests).
  void SetClockForTesting(Clock::time_point (*now)()) { now_ = now; }

 private:
  void CreateBrowser();
  void CreateBrowserNow(const CDuiString& address);
  int CurrentBrowserId() const { return handler_ ? handler_->GetBrowserId() : 0; }
  HWND BrowserWindow() const;
  void ShowNotice(const CDuiString& notice);
  void ShowGame();

  CefRefPtr<CCefClientHandler> handler_;
  CDuiString url_;
  CZURErudavuWnd* window_ = nullptr;  // deletes itself with its window
  std::shared_ptr<kelvo::autologin::AccountRead> pending_account_read_;
  int auto_login_state_ = -1;
  int account_id_;
  bool shared_cache_;
  bool fall_back_to_shared_;
  std::string storage_folder_;
  bool shut_down_ = false;  // the browser was taken down once; the destructor does not repeat it
  bool closed_by_page_ = false;  // the page closed itself; its tab was asked to go once
  CDuiString notice_;
  CPageRecovery recovery_{false};
  // Sleep: the hold on the folder, the address to wake at and the ids the tab had.
  CacheFolderHold folder_hold_;
  CDuiString wake_url_;
  std::function<void()> wake_request_;
  int sleeping_id_ = 0;
  int woken_from_ = 0;
  int former_id_ = 0;
  bool asleep_ = false;
  bool waking_ = false;
  std::deque<Clock::time_point> crashes_;
  Clock::time_point (*now_)() = &Clock::now;
};
