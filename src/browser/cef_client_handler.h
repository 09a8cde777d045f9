// The one engine client of the browser process: the lobby browser and every game tab each get an
// instance of their own. Engine callbacks are turned into window messages posted to the owner
// window (window_messages.h); no callback touches a window. The handler also carries the client's
// browsing policy: no engine popups (the owner decides where a popup opens), nothing dragged into
// pages, no context menus, downloads and failed loads handed to the system browser.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/engine/cef_client.h"
#include "src/browser/launch_limit.h"
#include "src/browser/network_failure.h"
#include "src/browser/open_externally.h"

class CCefClientHandler : public CefClient,
                          public CefLifeSpanHandler,
                          public CefLoadHandler,
                          public CefDragHandler,
                          public CefContextMenuHandler,
                          public CefRequestHandler,
                          public CefDisplayHandler,
                          public CefKeyboardHandler,
                          public CefDownloadHandler {
 public:
  CCefClientHandler() = default;

  // Where every notification goes; set by the creating control before the browser exists.
  void SetOwnerWindow(HWND owner) { owner_.store(owner); }
  HWND GetOwnerWindow() const { return owner_.load(); }

  // The first browser created through this client; null before it exists and after it closed.
  CefRefPtr<ZurErudavu> GetBrowser() const;
  // Its identifier: 0 until it exists, kept after it closed. Every notification carries it.
  int GetBrowserId() const { return browser_id_.load(); }
  // Set when the first browser began to close; never cleared.
  bool IsClosing() const { return closing_.load(); }

  // Runs `action` on the window thread once the first browser has closed (after its storage is
  // let go); at once when it closed already or was never announced.
  void RunWhenClosed(std::function<void()> action);
  // The address the creator opens. A network failure of a load on its origin is the browser's
  // own: it is shown in place of the page (WM_TAB_NETWORK_ERROR) and tried again, not handed to
  // the system browser. Without one every load counts as the browser's own.
  void SetHomeAddress(const CefString& url);
  // The address whose load failed last for a network reason (empty before any).
  CefString GetRetryAddress() const;

  // Hands an http or https address (letter case ignored) to the system browser, falling back to
  // the fallback browser; drops anything else.
  void OpenExternally(const CefString& url) const;
  // Replaces the shell the addresses go to (tests).
  void SetShellOpen(ShellOpenFunction shell) { shell_ = shell; }
  // The user's browser started by the client on its own (popups to the external host, downloads,
  // failed loads): as OpenExternally, at most once per CLaunchLimit::kInterval for this browser.
  void LaunchExternally(const CefString& url) const;
  // As LaunchExternally for a download or a failed load, when it was asked for by the user (a
  // gesture), by the client itself or by a trusted document; a page of another origin gets
  // nothing without a click, whichever frame it is in.
  void LaunchExternallyFor(const CefString& url, const CefNavigationInitiator& initiator) const;
  // Replaces the interval between such launches (tests).
  void SetLaunchInterval(CLaunchLimit::Clock::duration interval) const {
    launch_limit_.SetInterval(interval);
  }
  // A popup that a trusted page's script asked for through the page commands (such pages need no
  // click to open one), routed as the engine's popups are.
  void OnPagePopup(const CefString& url) const;

  // --- CefClient ---
  CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }
  CefRefPtr<CefDragHandler> GetDragHandler() override { return this; }
  CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
  // Page commands (page_command_dispatcher.h): only those of trusted documents are carried out.
  bool OnProcessMessageReceived(CefRefPtr<ZurErudavu> browser,
                                CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

  // --- CefLifeSpanHandler ---
  bool OnBeforePopup(CefRefPtr<ZurErudavu> browser,
                     CefRefPtr<CefFrame> frame,
                     const CefString& target_url,
                     const CefString& target_frame_name,
                     cef_window_open_disposition_t target_disposition,
                     bool user_gesture,
                     const CefPopupFeatures& features,
                     CefWindowInfo& window_info,
                     CefRefPtr<CefClient>& client,
                     CefBrowserSettings& settings,
                     bool* no_javascript_access) override;
  void OnAfterCreated(CefRefPtr<ZurErudavu> browser) override;
  bool DoClose(CefRefPtr<ZurErudavu> browser) override;
  void OnBeforeClose(CefRefPtr<ZurErudavu> browser) override;

  // --- CefLoadHandler ---
  void OnLoadStart(CefRefPtr<ZurErudavu> browser,
                   CefRefPtr<CefFrame> frame,
                   cef_transition_type_t transition_type) override;
  void OnLoadEnd(CefRefPtr<ZurErudavu> browser,
                 CefRefPtr<CefFrame> frame,
                 int http_status_code) override;
  void OnLoadError(CefRefPtr<ZurErudavu> browser,
                   CefRefPtr<CefFrame> frame,
                   cef_errorcode_t error_code,
                   const CefString& error_text,
                   const CefString& failed_url,
                   const CefNavigationInitiator& initiator) override;

  // --- CefDragHandler ---
  bool OnDragEnter(CefRefPtr<ZurErudavu> browser,
                   CefRefPtr<CefDragData> data,
                   CefDragOperationsMask mask) override;

  // --- CefContextMenuHandler ---
  bool RunContextMenu(CefRefPtr<ZurErudavu> browser,
                      CefRefPtr<CefFrame> frame,
                      CefRefPtr<CefContextMenuParams> params,
                      CefRefPtr<CefMenuModel> model,
                      CefRefPtr<CefRunContextMenuCallback> callback) override;

  // --- CefRequestHandler ---
  void OnRenderProcessTerminated(CefRefPtr<ZurErudavu> browser,
                                 cef_termination_status_t status) override;

  // --- CefDisplayHandler ---
  void OnAddressChange(CefRefPtr<ZurErudavu> browser,
                       CefRefPtr<CefFrame> frame,
                       const CefString& url) override;
  void OnTitleChange(CefRefPtr<ZurErudavu> browser, const CefString& title) override;
  // The owner decides what the page's full screen does to its window (and may refuse it).
  void OnFullscreenModeChange(CefRefPtr<ZurErudavu> browser, bool fullscreen) override;

  // --- CefKeyboardHandler ---
  bool OnPreKeyEvent(CefRefPtr<ZurErudavu> browser,
                     const CefKeyEvent& event,
                     CefEventHandle os_event,
                     bool* is_keyboard_shortcut) override;

  // --- CefDownloadHandler ---
  void OnBeforeDownload(CefRefPtr<ZurErudavu> browser,
                        CefRefPtr<CefDownloadItem> download_item,
                        const CefString& suggested_name,
                        CefRefPtr<CefBeforeDownloadCallback> callback) override;

 private:
  void Post(UINT message, LPARAM lparam = 0) const;
  void PostText(UINT message, const CefString& text) const;
  // Where a popup's address goes: the external host to the user's browser, any other to the owner.
  void RoutePopup(const CefString& url) const;
  // True when the failure was the network's on the browser's own address, and then tells the
  // owner; false when the load's usual handling applies.
  bool ReportNetworkFailure(NetworkFailure failure, const CefString& url);

  mutable std::mutex browser_mutex_;
  CefRefPtr<ZurErudavu> browser_;  // guarded by browser_mutex_
  std::string home_origin_;        // guarded by browser_mutex_
  CefString retry_address_;        // guarded by browser_mutex_
  CefString title_;                // guarded by browser_mutex_: the page's last own title
  bool failed_ = false;            // guarded by browser_mutex_: the page shows a failure
  std::atomic<int> browser_id_{0};
  std::atomic<bool> closing_{false};
  std::vector<std::function<void()>> when_closed_;  // guarded by browser_mutex_
  std::atomic<HWND> owner_{nullptr};
  ShellOpenFunction shell_ = ShellExecuteW;
  mutable CLaunchLimit launch_limit_;

  IMPLEMENT_REFCOUNTING(CCefClientHandler);
};
