// The browser-process browser: one WebKit web view in a child window of the Windows-API layer,
// on the web context of its storage folder. Main thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/engine/browser/navigation_asks.h"
#include "platform/engine/cef_client.h"
#include "platform/engine/process_identity.h"

namespace kelvo::engine {

class BrowserImpl : public ZurErudavu, public ZurErudavuHost {
 public:
  // Makes the view and its window and starts loading `url`; null when the window cannot be
  // made. OnAfterCreated is queued.
  static CefRefPtr<BrowserImpl> Create(const CefWindowInfo& window_info,
                                       CefRefPtr<CefClient> client,
                                       const std::string& url,
                                       const CefBrowserSettings& settings);

  WebKitWebView* view() const { return view_; }
  CefRefPtr<CefClient> client() const { return client_; }
  bool closing() const { return closing_; }
  const std::string& storage_folder() const { return storage_folder_; }

  // The view's window was destroyed by its owner: the browser closes at once.
  void OnWindowDestroyed();
  // CefShutdown with the browser still open: the view goes without callbacks.
  void DestroyNow();

  // --- ZurErudavu ---
  CefRefPtr<ZurErudavuHost> GetHost() override { return this; }
  int GetIdentifier() override { return id_; }
  bool IsSame(CefRefPtr<ZurErudavu> that) override { return that && that->GetIdentifier() == id_; }
  bool IsPopup() override { return false; }
  bool HasDocument() override;
  CefRefPtr<CefFrame> GetMainFrame() override;
  bool CanGoBack() override;
  void GoBack() override;
  bool CanGoForward() override;
  void GoForward() override;
  bool IsLoading() override;
  void Reload() override;
  void ReloadIgnoreCache() override;
  void StopLoad() override;
  bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override;

  // --- ZurErudavuHost ---
  CefRefPtr<ZurErudavu> GetBrowser() override { return this; }
  void CloseBrowser(bool force_close) override;
  bool TryCloseBrowser() override;
  HWND GetWindowHandle() override { return hwnd_; }
  HWND GetOpenerWindowHandle() override { return nullptr; }
  CefRefPtr<CefClient> GetClient() override { return client_; }
  CefRefPtr<CefRequestContext> GetRequestContext() override { return nullptr; }
  void SetFocus(bool focus) override;
  double GetZoomLevel() override;
  void SetZoomLevel(double zoom_level) override;
  void ShowDevTools(const CefWindowInfo& window_info,
                    CefRefPtr<CefClient> client,
                    const CefBrowserSettings& settings,
                    const CefPoint& inspect_at) override;
  void CloseDevTools() override;
  bool HasDevTools() override { return devtools_shown_; }
  void SetAudioMuted(bool mute) override;
  bool IsAudioMuted() override;
  bool IsPlayingAudio() override;
  void ExitFullscreen(bool will_cause_resize) override;
  int GetRenderProcessId() override;
  // The process-wide mute changed (or the view is new): applies it together with the browser's own.
  void ApplyProcessMute(bool process_muted);

  // Loads `url` in the main frame as the client's own navigation (the view must exist).
  void LoadUriForClient(const std::string& url);
  // The client moves `steps` through the history (0: reloads).
  void ExpectHistoryLoad(int steps);
  NavigationAsks& asks() { return asks_; }

  // --- For the signal handlers (browser_signals.cc) ---
  void ConnectSignals();
  // Called once the page agreed to close (or at once when forced).
  void FinishClose();
  // The web process ended; a new one starts with the next load (Reload, LoadURL, history).
  void OnRendererGone() {
    renderer_alive_ = false;
    identity_.reset();
    render_pid_ = 0;
  }
  // What the page's process says of itself; the process is looked up when asked for.
  void SetProcessIdentity(const ProcessIdentity& identity) {
    identity_ = identity;
    render_pid_ = 0;
  }
  void OnLoadBegins() { renderer_alive_ = true; }
  bool committed_ = false;       // the current load has committed
  bool reported_error_ = false;  // OnLoadError was sent for the current load
  bool fullscreen_ = false;      // the page is in the full screen it asked for
  guint commit_timer_ = 0;       // a load that has not committed in time is given up
  // The drag over the view and the client's one answer for it. The reference keeps the context's
  // address from being reused by a later drag while it is remembered.
  GdkDragContext* drag_ = nullptr;
  bool drag_refused_ = false;
  // Popups from user gestures only (CefBrowserSettings::javascript_open_windows disabled), one per
  // gesture: the engine lets a gesture open any number.
  bool popups_from_gestures_only_ = false;
  // Counts the user's presses on the view (buttons, keys, touches), each the start of a gesture.
  // The engine flags a popup as a gesture's without saying which one: a popup takes the press it
  // came after, and the press's further popups find it taken.
  std::uint64_t input_serial_ = 0;
  std::uint64_t popup_serial_ = 0;  // the press the last popup took
  NavigationAsks asks_;

 private:
  BrowserImpl(CefRefPtr<CefClient> client, std::string storage_folder);
  ~BrowserImpl() override;

  void ReleaseView();

  CefRefPtr<CefClient> client_;
  std::string storage_folder_;
  WebKitWebView* view_ = nullptr;  // counted reference, until the browser closed
  HWND hwnd_ = nullptr;
  int id_ = 0;
  bool closing_ = false;
  bool close_finished_ = false;
  bool do_close_refused_ = false;
  bool devtools_shown_ = false;
  bool renderer_alive_ = true;
  bool own_muted_ = false;
  std::optional<ProcessIdentity> identity_;
  int render_pid_ = 0;  // found for identity_, 0 until looked up
  bool process_muted_ = false;

  IMPLEMENT_REFCOUNTING(BrowserImpl);
};

// The main frame as the browser process sees it. Frames of iframes are not reachable from the
// browser process in WebKit's interface.
class MainFrameImpl : public CefFrame {
 public:
  explicit MainFrameImpl(CefRefPtr<BrowserImpl> browser) : browser_(std::move(browser)) {}

  bool IsValid() override { return browser_->view() != nullptr; }
  bool IsMain() override { return true; }
  // The browser's identifier: WebKit does not show the browser process frame numbers.
  std::int64_t GetIdentifier() override { return browser_->GetIdentifier(); }
  CefString GetURL() override;
  CefRefPtr<ZurErudavu> GetBrowser() override { return browser_.get(); }
  void ExecuteJavaScript(const CefString& code,
                         const CefString& script_url,
                         int start_line) override;
  void VisitDOM(CefRefPtr<CefDOMVisitor>) override {}
  CefRefPtr<CefV8Context> GetV8Context() override { return nullptr; }
  void LoadURL(const CefString& url) override;

 private:
  CefRefPtr<BrowserImpl> browser_;
  IMPLEMENT_REFCOUNTING(MainFrameImpl);
};

// Error code of a failed load as the engine numbers it.
cef_errorcode_t ErrorCodeFromGError(const GError* error);
cef_errorcode_t ErrorCodeFromTlsFlags(GTlsCertificateFlags flags);

}  // namespace kelvo::engine
