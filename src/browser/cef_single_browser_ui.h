// The lobby browser control: the layout element of tag "CEF3Browser" in the main window. It runs
// the one browser that shows the lobby page, inside its host window (CCefSingleBrowserWnd), which
// also carries the game-window registry. Window thread only.
#pragma once

#include <functional>

#include "platform/skin/control_ui.h"
#include "src/browser/cef_client_handler.h"
#include "src/browser/cef_single_browser_wnd.h"
#include "src/browser/page_recovery.h"

class CCefSingleBrowserUI : public CControlUI {
 public:
  CCefSingleBrowserUI();
  ~CCefSingleBrowserUI() override;

  // The main window that holds the control.
  void SetOwnerHwnd(HWND owner) { owner_hwnd_ = owner; }
  HWND GetOwnerHwnd() const { return owner_hwnd_; }

  // The account whose cache folder the lobby browser uses (-1: the shared folder). Read once,
  // when the browser is created.
  void SetAccountId(int account_id) { account_id_ = account_id; }
  int GetAccountId() const { return account_id_; }

  // The page the browser opens (the layout's "URL" attribute).
  void SetUrl(const CDuiString& url) { url_ = url; }
  const CDuiString& GetUrl() const { return url_; }

  // How a popup of the lobby page becomes a game window; without one the popup's address is
  // dropped. Set before the control is initialised.
  void SetGameWindowOpener(GameWindowOpener opener) { opener_ = std::move(opener); }

  // What the lobby's first request waits for: called at initialisation with the host window and
  // a message, which it posts there once the page may be asked for. Without one the page is
  // asked for at once. Set before the control is initialised.
  using LoadGate = std::function<void(HWND window, UINT message)>;
  void SetFirstLoadGate(LoadGate gate) { gate_ = std::move(gate); }
  // Called by the host window when the gate opens.
  void OnMayLoad();

  // The host window (also the game-window registry); null before DoInit.
  CCefSingleBrowserWnd* GetHostWnd() const { return host_; }
  CefRefPtr<CCefClientHandler> GetClientHandler() const { return handler_; }
  // The lobby browser; null until it exists and after it closed.
  CefRefPtr<ZurErudavu> GetBrowser() const;
  // Reloads the lobby page (nothing before the browser exists).
  void ReloadBrowser();
  // Called by the host window when its window is gone (it deletes itself then).
  void OnHostWndGone();

  // --- Network failures of the lobby page (page_recovery.h), called by the host window ---
  void OnNetworkFailure(NetworkFailure failure);
  void OnPageLoaded();
  // The automatic try (timer, network back) or the user's 重试: loads the failed page again.
  void RetryFailedPage();
  // The notice shown in place of the page, if any.
  const CPageRecovery& recovery() const { return recovery_; }
  // True when `pt` (main window pixels) lies in the notice's band that moves the window.
  bool InNoticeMoveBand(POINT pt) const;

  // --- CControlUI ---
  LPCTSTR GetClass() const override { return u"CEF3BrowserUI"; }
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void SetVisible(bool bVisible = true) override;
  void SetInternVisible(bool bVisible = true) override;
  void DoInit() override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void DoPaint(cairo_t* cr, const RECT& rcPaint) override;
  void DoEvent(TEventUI& event) override;

 private:
  void ShowBrowserWindows(bool show);
  void CreateBrowser();
  HWND BrowserWindow() const;

  CefRefPtr<CCefClientHandler> handler_;
  CDuiString url_;
  CCefSingleBrowserWnd* host_ = nullptr;  // deletes itself with its window
  int account_id_ = -1;
  HWND owner_hwnd_ = nullptr;
  GameWindowOpener opener_;
  CPageRecovery recovery_{true};
  LoadGate gate_;
  bool browser_asked_for_ = false;
};
