#include "platform/engine/browser/browser_impl.h"

#include <algorithm>
#include <utility>

#include "platform/engine/browser/callback_queue.h"
#include "platform/engine/browser/engine_runtime.h"
#include "platform/engine/browser/hardware_acceleration.h"
#include "platform/engine/browser/view_window.h"
#include "platform/engine/engine_messages.h"

namespace kelvo::engine {

CefRefPtr<BrowserImpl> BrowserImpl::Create(const CefWindowInfo& window_info,
                                           CefRefPtr<CefClient> client,
                                           const std::string& url,
                                           const CefBrowserSettings& settings) {
  EngineRuntime* runtime = EngineRuntime::Get();
  if (!runtime)
    return nullptr;
  CefRefPtr<BrowserImpl> browser = new BrowserImpl(client, runtime->current_storage());
  WebKitWebContext* context = runtime->storage().Acquire(browser->storage_folder_);

  WebKitSettings* web_settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(web_settings, TRUE);
  // Every popup a page asks for reaches OnBeforePopup, with or without a user gesture, unless the
  // client wants them from gestures only.
  webkit_settings_set_javascript_can_open_windows_automatically(
      web_settings, settings.javascript_open_windows != STATE_DISABLED);
  browser->popups_from_gestures_only_ = settings.javascript_open_windows == STATE_DISABLED;
  if (!HardwareAccelerationWanted()) {
    webkit_settings_set_hardware_acceleration_policy(web_settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  if (settings.javascript == STATE_DISABLED)
    webkit_settings_set_enable_javascript(web_settings, FALSE);
  GtkWidget* widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "settings", web_settings, nullptr));
  g_object_unref(web_settings);
  browser->view_ = WEBKIT_WEB_VIEW(g_object_ref_sink(widget));
  browser->id_ = static_cast<int>(webkit_web_view_get_page_id(browser->view_));
  browser->ApplyProcessMute(runtime->muted());

  browser->hwnd_ = CreateViewWindow(window_info, widget, browser.get());
  if (!browser->hwnd_) {
    browser->ReleaseView();
    return nullptr;
  }
  // Announced before anything else about it: loading starts below and reports at once.
  QueueOnMainLoop([browser] {
    if (CefRefPtr<CefLifeSpanHandler> h =
            browser->client_ ? browser->client_->GetLifeSpanHandler() : nullptr) {
      h->OnAfterCreated(browser.get());
    }
  });
  runtime->AddBrowser(browser.get());
  browser->ConnectSignals();
  // The host's certificate is looked at while the web process starts, not after it asked.
  runtime->StartTlsCheck(url);
  if (!url.empty() && runtime->IsClearing(NormalizeFolder(browser->storage_folder_)))
    runtime->DeferLoad(browser.get(), url);
  else if (!url.empty())
    browser->LoadUriForClient(url);

  return browser;
}

BrowserImpl::BrowserImpl(CefRefPtr<CefClient> client, std::string storage_folder)
    : client_(std::move(client)), storage_folder_(std::move(storage_folder)) {}

BrowserImpl::~BrowserImpl() {
  ReleaseView();
}

void BrowserImpl::ReleaseView() {
  if (commit_timer_ != 0)
    g_source_remove(std::exchange(commit_timer_, 0));
  if (drag_)
    g_clear_object(&drag_);
  if (!view_)
    return;
  g_signal_handlers_disconnect_by_data(view_, this);
  WebKitWebView* view = std::exchange(view_, nullptr);
  HWND hwnd = std::exchange(hwnd_, nullptr);
  DestroyViewWindow(hwnd);
  gtk_widget_destroy(GTK_WIDGET(view));
  g_object_unref(view);
  if (EngineRuntime* runtime = EngineRuntime::Get()) {
    runtime->storage().Release(storage_folder_);
    runtime->RemoveBrowser(this);  // may drop the last reference: nothing may follow
  }
}

void BrowserImpl::LoadUriForClient(const std::string& url) {
  asks_.ExpectClientLoad(url);
  webkit_web_view_load_uri(view_, url.c_str());
}

void BrowserImpl::ExpectHistoryLoad(int steps) {
  WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(view_);
  WebKitBackForwardListItem* item =
      list ? webkit_back_forward_list_get_nth_item(list, steps) : nullptr;
  if (const char* uri = item ? webkit_back_forward_list_item_get_uri(item) : nullptr)
    asks_.ExpectClientLoad(uri);
}

bool BrowserImpl::HasDocument() {
  return view_ && webkit_web_view_get_uri(view_);
}

// Each call makes a new frame object, so frames must be compared by identifier, not by pointer.
CefRefPtr<CefFrame> BrowserImpl::GetMainFrame() {
  return view_ ? new MainFrameImpl(this) : nullptr;
}

bool BrowserImpl::CanGoBack() {
  return view_ && webkit_web_view_can_go_back(view_);
}
void BrowserImpl::GoBack() {
  if (!view_)
    return;
  ExpectHistoryLoad(-1);
  webkit_web_view_go_back(view_);
}
bool BrowserImpl::CanGoForward() {
  return view_ && webkit_web_view_can_go_forward(view_);
}
void BrowserImpl::GoForward() {
  if (!view_)
    return;
  ExpectHistoryLoad(1);
  webkit_web_view_go_forward(view_);
}
bool BrowserImpl::IsLoading() {
  return view_ && webkit_web_view_is_loading(view_);
}
void BrowserImpl::Reload() {
  if (!view_)
    return;
  ExpectHistoryLoad(0);
  // After the web process ended WebKit starts a new one for the reload.
  webkit_web_view_reload(view_);
  renderer_alive_ = true;
}
void BrowserImpl::ReloadIgnoreCache() {
  if (!view_)
    return;
  ExpectHistoryLoad(0);
  webkit_web_view_reload_bypass_cache(view_);
  renderer_alive_ = true;
}
void BrowserImpl::StopLoad() {
  if (view_)
    webkit_web_view_stop_loading(view_);
}

// True means the message was handed to WebKit, not that the page got it: no reply callback is
// passed. The origin is empty and the frame number 0 because the sender is the browser process.
bool BrowserImpl::SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) {
  if (!view_ || !message || target != PID_RENDERER || !renderer_alive_)
    return false;
  GVariant* params = EncodeProcessMessage(*message, std::string(), 0);
  webkit_web_view_send_message_to_page(view_, webkit_user_message_new(kProcessMessageName, params),
                                       nullptr, nullptr, nullptr);
  return true;
}

void BrowserImpl::CloseBrowser(bool force_close) {
  if (!view_ || close_finished_)
    return;
  if (do_close_refused_) {
    // The client kept the view once (DoClose answered true); this call is its own close.
    do_close_refused_ = false;
    closing_ = true;
    // ReleaseView may drop the runtime's last reference, and members are still written after it.
    CefRefPtr<BrowserImpl> self(this);
    ReleaseView();
    close_finished_ = true;
    QueueOnMainLoop([self] {
      if (auto h = self->client_ ? self->client_->GetLifeSpanHandler() : nullptr)
        h->OnBeforeClose(self.get());
    });
    return;
  }
  // A close already under way is not started again; FinishClose clears closing_ if the client
  // refuses.
  if (closing_)
    return;
  closing_ = true;
  if (force_close) {
    FinishClose();
    return;
  }
  // beforeunload runs first; the view's "close" signal (browser_signals.cc) calls FinishClose.
  webkit_web_view_try_close(view_);
}

// Usually false on the first call, because FinishClose only queues its work. It is true at once
// when the client had refused through DoClose before, since CloseBrowser then releases the view
// directly.
bool BrowserImpl::TryCloseBrowser() {
  CloseBrowser(false);
  return close_finished_;
}

// Queued because the caller may be a signal handler of the very view that is destroyed here; the
// handler has to return first.
void BrowserImpl::FinishClose() {
  CefRefPtr<BrowserImpl> self(this);
  QueueOnMainLoop([self] {
    // Two requests can be queued, say from the close signal and from the destroyed window. The
    // later one stops here.
    if (self->close_finished_ || !self->view_)
      return;
    CefRefPtr<CefLifeSpanHandler> h = self->client_ ? self->client_->GetLifeSpanHandler() : nullptr;
    if (h && h->DoClose(self.get())) {
      self->do_close_refused_ = true;
      self->closing_ = false;
      return;
    }
    // Destroying the view closes the page, which runs its unload handlers.
    self->ReleaseView();
    self->close_finished_ = true;
    // The handler was fetched before the release and is held by the task, so the same one that
    // answered DoClose hears of the end.
    QueueOnMainLoop([self, h] {
      if (h)
        h->OnBeforeClose(self.get());
    });
  });
}

void BrowserImpl::OnWindowDestroyed() {
  // The window is already gone, so ReleaseView must not be left with its old handle.
  hwnd_ = nullptr;
  if (close_finished_)
    return;
  closing_ = true;
  FinishClose();
}

void BrowserImpl::DestroyNow() {
  // Set first, so that a FinishClose still in the queue, or a window notice during the release,
  // finds the close done and calls no client.
  close_finished_ = true;
  ReleaseView();
}

void BrowserImpl::SetFocus(bool focus) {
  if (view_ && focus)
    gtk_widget_grab_focus(GTK_WIDGET(view_));
}

double BrowserImpl::GetZoomLevel() {
  return view_ ? webkit_web_view_get_zoom_level(view_) : 1.0;
}
// WebKit's scale is a factor: 1.0 is normal size and 1.5 half as large again. Zero and negative
// values are ignored.
void BrowserImpl::SetZoomLevel(double zoom_level) {
  if (view_ && zoom_level > 0)
    webkit_web_view_set_zoom_level(view_, zoom_level);
}

void BrowserImpl::ShowDevTools(const CefWindowInfo&,
                               CefRefPtr<CefClient>,
                               const CefBrowserSettings&,
                               const CefPoint&) {
  if (!view_)
    return;
  webkit_web_inspector_show(webkit_web_view_get_inspector(view_));
  devtools_shown_ = true;
}

void BrowserImpl::CloseDevTools() {
  if (!view_)
    return;
  webkit_web_inspector_close(webkit_web_view_get_inspector(view_));
  devtools_shown_ = false;
}

void BrowserImpl::SetAudioMuted(bool mute) {
  own_muted_ = mute;
  ApplyProcessMute(process_muted_);
}

int BrowserImpl::GetRenderProcessId() {
  if (!view_ || !identity_)
    return 0;
  // The id found stays right while a process of that start time holds it.
  if (!ProcessHasIdentity(render_pid_, *identity_))
    render_pid_ = FindDescendantProcess(*identity_);
  return render_pid_;
}

bool BrowserImpl::IsAudioMuted() {
  return view_ && webkit_web_view_get_is_muted(view_);
}

bool BrowserImpl::IsPlayingAudio() {
  return view_ && webkit_web_view_is_playing_audio(view_);
}

void BrowserImpl::ExitFullscreen(bool /*will_cause_resize*/) {
  if (!view_)
    return;
  // WebKit has no call for it; the document's own exit is what Escape does. It runs in a world
  // of its own, so no page script can stand in for the document's functions.
  webkit_web_view_evaluate_javascript(view_,
                                      "if (document.fullscreenElement) document.exitFullscreen();",
                                      -1, "kelvo-fullscreen", nullptr, nullptr, nullptr, nullptr);
}

void BrowserImpl::ApplyProcessMute(bool process_muted) {
  process_muted_ = process_muted;
  // Unmuting the process must not give sound back to a browser muted on its own.
  if (view_)
    webkit_web_view_set_is_muted(view_, own_muted_ || process_muted_);
}

CefString MainFrameImpl::GetURL() {
  const char* uri = browser_->view() ? webkit_web_view_get_uri(browser_->view()) : nullptr;
  return uri ? CefString(uri) : CefString();
}

void MainFrameImpl::ExecuteJavaScript(const CefString& code,
                                      const CefString& script_url,
                                      int start_line) {
  WebKitWebView* view = browser_->view();
  if (!view)
    return;
  // WebKit takes no start line; leading line breaks put the script's first line where the
  // caller says it is, so error reports point at the right line.
  std::string source;
  if (start_line > 1)
    source.assign(static_cast<std::size_t>(std::min(start_line, 100000) - 1), '\n');
  source += code.ToString();
  const std::string url = script_url.ToString();
  // No callback is passed, so the caller learns neither the script's result nor its failure.
  webkit_web_view_evaluate_javascript(view, source.c_str(), static_cast<gssize>(source.size()),
                                      nullptr, url.empty() ? nullptr : url.c_str(), nullptr,
                                      nullptr, nullptr);
}

void MainFrameImpl::LoadURL(const CefString& url) {
  if (!browser_->view())
    return;
  browser_->LoadUriForClient(url.ToString());
  browser_->OnLoadBegins();
}

}  // namespace kelvo::engine
