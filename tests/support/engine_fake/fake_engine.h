// A scripted stand-in for the browser-process side of the engine layer, for unit tests of the
// client's browser and window logic without WebKit. Link kelvo_engine_fake instead of
// kelvo_engine: it defines the same entry points (CefInitialize, ZurErudavuHost::CreateBrowser,
// CefCookieManager::GetGlobalManager, ...) and records every call.
//
// Nothing happens by itself: the test drives each callback with the FakeEngine methods below,
// which call the client synchronously (the test plays the part of the main loop). Single thread.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/cef_app.h"
#include "platform/engine/cef_client.h"
#include "platform/engine/cef_cookie.h"

namespace kelvo::engine::fake {

class FakeBrowser : public ZurErudavu, public ZurErudavuHost {
 public:
  FakeBrowser(int id,
              CefWindowInfo info,
              CefRefPtr<CefClient> client,
              std::string url,
              std::string storage);

  // What the client asked of the browser, in order.
  struct Script {
    std::string code, url;
    int line = 0;
  };
  std::vector<Script> scripts;                     // main frame ExecuteJavaScript
  std::vector<CefRefPtr<CefProcessMessage>> sent;  // SendProcessMessage to the renderer
  int reloads = 0, go_backs = 0, stops = 0;
  bool close_requested = false, close_forced = false, closed = false;
  bool devtools_shown = false;
  bool muted = false;
  int fullscreen_exits = 0;  // ExitFullscreen calls
  int render_pid = 0;
  bool playing_audio = false;
  bool renderer_alive = true;          // false after RendererGone until the next Reload or load
  CefWindowInfo window_info;           // as given to CreateBrowser
  CefWindowInfo devtools_window_info;  // as given to ShowDevTools
  std::string url;                     // current address
  std::string storage;                 // storage folder at creation
  HWND window = nullptr;  // what GetWindowHandle answers; tests may set a window of their own

  CefRefPtr<CefClient> client() const { return client_; }

  // --- ZurErudavu ---
  CefRefPtr<ZurErudavuHost> GetHost() override { return closed ? nullptr : this; }
  int GetIdentifier() override { return id_; }
  bool IsSame(CefRefPtr<ZurErudavu> that) override { return that && that->GetIdentifier() == id_; }
  bool IsPopup() override { return false; }
  bool HasDocument() override { return !url.empty(); }
  CefRefPtr<CefFrame> GetMainFrame() override;
  bool CanGoBack() override { return true; }
  void GoBack() override { ++go_backs; }
  bool CanGoForward() override { return false; }
  void GoForward() override {}
  bool IsLoading() override { return false; }
  void Reload() override {
    ++reloads;
    renderer_alive = true;
  }
  void ReloadIgnoreCache() override { Reload(); }
  void StopLoad() override { ++stops; }
  bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override;

  // --- ZurErudavuHost ---
  CefRefPtr<ZurErudavu> GetBrowser() override { return this; }
  void CloseBrowser(bool force_close) override;
  bool TryCloseBrowser() override {
    CloseBrowser(false);
    return false;
  }
  HWND GetWindowHandle() override { return closed ? nullptr : window; }
  HWND GetOpenerWindowHandle() override { return nullptr; }
  CefRefPtr<CefClient> GetClient() override { return client_; }
  CefRefPtr<CefRequestContext> GetRequestContext() override { return nullptr; }
  void SetFocus(bool) override {}
  double GetZoomLevel() override { return 1.0; }
  void SetZoomLevel(double) override {}
  void ShowDevTools(const CefWindowInfo& info,
                    CefRefPtr<CefClient>,
                    const CefBrowserSettings&,
                    const CefPoint&) override {
    devtools_shown = true;
    devtools_window_info = info;
  }
  void CloseDevTools() override { devtools_shown = false; }
  bool HasDevTools() override { return devtools_shown; }
  void SetAudioMuted(bool mute) override { muted = mute; }
  bool IsAudioMuted() override { return muted; }
  bool IsPlayingAudio() override { return playing_audio; }
  void ExitFullscreen(bool) override { ++fullscreen_exits; }
  int GetRenderProcessId() override { return render_pid; }

 private:
  int id_;
  CefRefPtr<CefClient> client_;
  IMPLEMENT_REFCOUNTING(FakeBrowser);
};

class FakeEngine {
 public:
  static FakeEngine& Get();
  // Forgets every browser and setting (call in each test's set-up).
  void Reset();

  // Recorded process-wide calls.
  bool initialized = false;
  bool shut_down = false;
  CefSettings settings;
  CefRefPtr<CefApp> app;
  CefRefPtr<CefCommandLine> engine_command_line;     // after OnBeforeCommandLineProcessing
  std::vector<CefBrowserSettings> browser_settings;  // of every CreateBrowser, in order
  std::vector<std::string> storage_paths;            // every SetStoragePath, in order
  std::vector<std::string> cleared_paths;            // every ClearStoragePath
  // With defer_clears, ClearStoragePath ends later, as in the engine: its completion waits in
  // pending_clears (null where none was given) until FinishClears(). Without, it ends at once.
  bool defer_clears = false;
  std::vector<CefRefPtr<CefCompletionCallback>> pending_clears;
  std::string current_storage;
  // Folders DeleteStoragePath marked while browsers used them: deleted when the last closed.
  std::vector<std::string> deletions_when_unused;
  int execute_process_result = -1;  // what CefExecuteProcess answers
  bool fail_creation = false;       // CreateBrowser answers false and makes nothing

  // Every browser CreateBrowser made, in order.
  std::vector<CefRefPtr<FakeBrowser>> browsers;
  FakeBrowser* Last() { return browsers.empty() ? nullptr : browsers.back().get(); }
  FakeBrowser* Find(int id);

  // --- Driving callbacks (each calls the browser's client at once) ---
  void AfterCreated(FakeBrowser& b);
  void LoadStart(FakeBrowser& b);
  void LoadEnd(FakeBrowser& b, int status = 200);
  // Who asked for a load or a download unless a test says otherwise: the user, with a click.
  static CefNavigationInitiator Clicked() {
    CefNavigationInitiator initiator;
    initiator.user_gesture = true;
    return initiator;
  }
  void LoadError(FakeBrowser& b,
                 cef_errorcode_t code,
                 const std::string& failed_url,
                 const CefNavigationInitiator& initiator = Clicked());
  void Title(FakeBrowser& b, const std::string& title);
  void Address(FakeBrowser& b, const std::string& url);
  // The client's answer (true: cancelled).
  bool Popup(FakeBrowser& b, const std::string& target_url, bool user_gesture = true);
  // The path the client continued the download to, or "" when it did not.
  std::string Download(FakeBrowser& b,
                       const std::string& url,
                       const std::string& name,
                       const CefNavigationInitiator& initiator = Clicked());
  bool PreKey(FakeBrowser& b, const CefKeyEvent& event);
  bool ContextMenu(FakeBrowser& b);
  bool DragEnter(FakeBrowser& b, bool is_file = true);
  // Ends every ClearStoragePath begun so far: their completions run now, in order.
  void FinishClears();
  // The browser's web process ended: OnRenderProcessTerminated, and SendProcessMessage answers
  // false until the client reloads.
  void RendererGone(FakeBrowser& b, cef_termination_status_t status = TS_PROCESS_CRASHED);
  // A message from the browser's renderer, sent by a frame of `origin`.
  bool MessageFromRenderer(FakeBrowser& b,
                           CefRefPtr<CefProcessMessage> message,
                           const std::string& origin = "",
                           std::int64_t frame_id = 0);
  // Finishes a close the client asked for: DoClose, then (unless it answered true)
  // OnBeforeClose. Answers DoClose's answer.
  bool FinishClose(FakeBrowser& b);

 private:
  FakeEngine() = default;
};

// A message as the web process would deliver it, with the sender's origin and frame.
CefRefPtr<CefProcessMessage> MessageFrom(const std::string& name,
                                         const std::string& origin,
                                         std::int64_t frame_id = 0);

}  // namespace kelvo::engine::fake
