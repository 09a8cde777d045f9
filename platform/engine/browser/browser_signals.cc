// WebKit's signals turned into the client's callbacks.
#include <gdk/gdkkeysyms.h>

#include <functional>
#include <memory>
#include <utility>

#include "platform/engine/browser/browser_impl.h"
#include "platform/engine/browser/callback_queue.h"
#include "platform/engine/browser/engine_runtime.h"
#include "platform/engine/browser/key_codes.h"
#include "platform/engine/engine_messages.h"
#include "platform/engine/origin.h"

namespace kelvo::engine {
namespace {

using Self = BrowserImpl;

// Pointer to one of the client's handler getters. Notify carries it into the queued task, so the
// handler is looked up at delivery and not when the signal came.
template <typename Handler>
using Getter = CefRefPtr<Handler> (CefClient::*)();

// Queues `call` with the client's handler of one kind, when the client has one.
template <typename Handler, typename Call>
void Notify(Self* browser, Getter<Handler> getter, Call call) {
  CefRefPtr<CefClient> client = browser->client();
  if (!client)
    return;
  // The task holds the browser and the client, so both live until it has run. The view may be
  // closed by then, in which case GetMainFrame gives the callback a null frame.
  CefRefPtr<BrowserImpl> self(browser);
  QueueOnMainLoop([self, client, getter, call] {
    if (CefRefPtr<Handler> handler = (client.get()->*getter)())
      call(handler, self);
  });
}

// Gives an empty string for a null address, one that does not parse and one without a host. GLib
// returns an IPv6 host without its brackets, "::1" for "[::1]", which is the form OnDecidePolicy
// also passes to the TLS check.
std::string HostOf(const char* uri) {
  GUri* parsed = uri ? g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr) : nullptr;
  if (!parsed)
    return {};
  std::string host = g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
  g_uri_unref(parsed);
  return host;
}

// --- Load ---

// A server that takes the connection and never answers would leave the view loading for good:
// the load is given up as timed out when nothing has arrived by then.
constexpr guint kCommitLimitSeconds = 20;
// The longest a navigation waits for the certificate check of its host.
constexpr guint kHoldLimitSeconds = 8;

void ReportLoadError(Self* self,
                     cef_errorcode_t code,
                     const std::string& text,
                     const std::string& uri);

void StopCommitTimer(Self* self) {
  if (self->commit_timer_ != 0)
    g_source_remove(std::exchange(self->commit_timer_, 0));
}

gboolean OnCommitTimeout(gpointer data) {
  auto* self = static_cast<Self*>(data);
  self->commit_timer_ = 0;
  if (WebKitWebView* view = self->view()) {
    const char* uri = webkit_web_view_get_uri(view);
    ReportLoadError(self, ERR_TIMED_OUT, "no answer in time", uri ? uri : "");
    // Its cancellation is not reported again: the error above is this load's.
    webkit_web_view_stop_loading(view);
  }
  return G_SOURCE_REMOVE;
}

void NotifyLoadEnd(Self* self, int status) {
  Notify<CefLoadHandler>(self, &CefClient::GetLoadHandler, [status](auto h, auto b) {
    h->OnLoadEnd(b.get(), b->GetMainFrame(), status);
  });
}

// What a finished load's page weighs against what its answer promised.
struct PendingLoadEnd {
  CefRefPtr<BrowserImpl> browser;
  WebKitWebResource* resource;  // counted reference
  int status;
  guint64 promised;
  std::string uri;
};

void OnMainResourceData(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingLoadEnd> pending(static_cast<PendingLoadEnd*>(data));
  gsize length = 0;
  guchar* bytes =
      webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(source), result, &length, nullptr);
  g_free(bytes);
  Self* self = pending->browser.get();
  // A later load began meanwhile, or the view went: this load's end is nobody's news.
  const bool current = self->view() != nullptr &&
                       webkit_web_view_get_main_resource(self->view()) == pending->resource;
  g_object_unref(pending->resource);
  if (!current)
    return;
  if (bytes != nullptr && length < pending->promised) {
    ReportLoadError(self, ERR_CONNECTION_CLOSED, "the page ended before its length", pending->uri);
    return;
  }
  NotifyLoadEnd(self, pending->status);
}

// A secure connection that ends without its closing notice passes for a whole page in WebKit;
// a page shorter than its Content-Length is a load cut off halfway all the same.
void FinishLoad(WebKitWebView* view, Self* self) {
  WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
  WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
  const int status = response ? static_cast<int>(webkit_uri_response_get_status_code(response)) : 0;
  const guint64 promised = response ? webkit_uri_response_get_content_length(response) : 0;
  SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
  // A compressed page is longer once decoded than its Content-Length says: nothing to compare.
  const bool encoded =
      headers != nullptr && soup_message_headers_get_one(headers, "Content-Encoding") != nullptr;
  if (promised == 0 || encoded) {
    NotifyLoadEnd(self, status);
    return;
  }
  const char* uri = webkit_web_resource_get_uri(resource);
  auto* pending = new PendingLoadEnd{self, WEBKIT_WEB_RESOURCE(g_object_ref(resource)), status,
                                     promised, uri ? uri : ""};
  webkit_web_resource_get_data(resource, nullptr, OnMainResourceData, pending);
}

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, Self* self) {
  switch (event) {
    case WEBKIT_LOAD_STARTED: {
      self->OnLoadBegins();  // every load runs in a live web process, a new one after a crash
      const char* uri = webkit_web_view_get_uri(view);
      self->asks().MainLoadStarted(uri ? uri : "");
      self->committed_ = false;
      self->reported_error_ = false;
      StopCommitTimer(self);
      self->commit_timer_ = g_timeout_add_seconds(kCommitLimitSeconds, OnCommitTimeout, self);
      break;
    }
    case WEBKIT_LOAD_REDIRECTED:
      break;
    case WEBKIT_LOAD_COMMITTED:
      StopCommitTimer(self);
      self->committed_ = true;
      Notify<CefLoadHandler>(self, &CefClient::GetLoadHandler, [](auto h, auto b) {
        h->OnLoadStart(b.get(), b->GetMainFrame(), TT_EXPLICIT);
      });
      break;
    case WEBKIT_LOAD_FINISHED: {
      StopCommitTimer(self);
      // A load that failed, before its commit or after it (a page cut off halfway), ends with
      // its error.
      if (!self->committed_ || self->reported_error_)
        break;
      FinishLoad(view, self);
      break;
    }
  }
}

void ReportLoadError(Self* self,
                     cef_errorcode_t code,
                     const std::string& text,
                     const std::string& uri) {
  if (self->reported_error_)
    return;
  self->reported_error_ = true;
  const CefNavigationInitiator initiator = self->asks().ForMainFrame(uri);
  Notify<CefLoadHandler>(self, &CefClient::GetLoadHandler,
                         [code, text, uri, initiator](auto h, auto b) {
                           h->OnLoadError(b.get(), b->GetMainFrame(), code, text, uri, initiator);
                         });
}

gboolean OnLoadFailed(WebKitWebView*,
                      WebKitLoadEvent,
                      gchar* failing_uri,
                      GError* error,
                      Self* self) {
  StopCommitTimer(self);
  // A secure load whose tunnel could not be made sees only its connection end; the tunnel knows
  // why (the server refused, the name did not resolve), which is what the client shows.
  GError* cause = nullptr;
  GQuark domain = 0;
  int code = 0;
  if (EngineRuntime* runtime = EngineRuntime::Get();
      runtime && error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT) &&
      runtime->TunnelFailure(failing_uri ? failing_uri : "", &domain, &code)) {
    cause = g_error_new_literal(domain, code, error->message);
  }
  ReportLoadError(self, ErrorCodeFromGError(cause ? cause : error), error ? error->message : "",
                  failing_uri ? failing_uri : "");
  g_clear_error(&cause);
  return TRUE;  // no WebKit error page: the client decides what the user sees
}

gboolean OnLoadFailedWithTlsErrors(WebKitWebView*,
                                   gchar* failing_uri,
                                   GTlsCertificate* certificate,
                                   GTlsCertificateFlags errors,
                                   Self* self) {
  StopCommitTimer(self);
  const std::string uri = failing_uri ? failing_uri : "";
  // The host was probed before the navigation, so the bundle did not vouch for what it showed
  // then. Should it vouch for this certificate (a server with several), later loads pass; this
  // one is not repeated behind the page's back (a POST would come back as a GET).
  if (EngineRuntime* runtime = EngineRuntime::Get();
      runtime && errors == G_TLS_CERTIFICATE_UNKNOWN_CA)
    runtime->tls().AllowIfVouched(certificate, HostOf(failing_uri));
  ReportLoadError(self, ErrorCodeFromTlsFlags(errors), "TLS certificate not trusted", uri);
  return TRUE;
}

// Before a frame (main frame or iframe) navigates to an https host met for the first time, its
// certificate is checked against the bundle, so that the load and everything the page then loads
// from that host pass from the first request.
// A response the view cannot show (an installer, an archive) is a download whatever its headers
// say, as one sent as an attachment is: left to WebKit, it would be dropped without a word.
// Frames inside the page keep WebKit's answer (nothing), so an embedded frame never ends a tab.
bool DownloadInstead(WebKitPolicyDecision* decision) {
  auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision))
    return false;
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
  bool attachment = false;
  if (SoupMessageHeaders* headers =
          response ? webkit_uri_response_get_http_headers(response) : nullptr) {
    char* disposition = nullptr;
    if (soup_message_headers_get_content_disposition(headers, &disposition, nullptr)) {
      attachment = g_ascii_strcasecmp(disposition, "attachment") == 0;
      g_free(disposition);
    }
  }
  if (!attachment && webkit_response_policy_decision_is_mime_type_supported(response_decision))
    return false;
  // A status without a body to save (204, 304) is nothing to download.
  const guint status = response ? webkit_uri_response_get_status_code(response) : 0;
  if (status == 204 || status == 205 || status == 304)
    return false;
  webkit_policy_decision_download(decision);
  return true;
}

// The main frame's answer is its load's, whoever asked for the address last; an embedded frame's
// keeps the ask of its address.
void NoteMainFrameAnswer(WebKitPolicyDecision* decision, Self* self) {
  auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision))
    return;
  WebKitURIRequest* request = webkit_response_policy_decision_get_request(response_decision);
  if (const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr)
    self->asks().Answered(uri, self->asks().ForMainFrame(uri));
}

void NoteAsk(WebKitNavigationAction* action, Self* self) {
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!uri)
    return;
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* referrer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
  self->asks().Asked(uri, webkit_navigation_action_is_redirect(action),
                     webkit_navigation_action_is_user_gesture(action), referrer ? referrer : "");
}

gboolean OnDecidePolicy(WebKitWebView*,
                        WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type,
                        Self* self) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    NoteMainFrameAnswer(decision, self);
    return DownloadInstead(decision) ? TRUE : FALSE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
    return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  NoteAsk(action, self);
  EngineRuntime* runtime = EngineRuntime::Get();
  if (!runtime)
    return FALSE;
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const Origin origin = Origin::FromUrl(request ? webkit_uri_request_get_uri(request) : nullptr);
  if (origin.scheme() != "https")
    return FALSE;
  std::string host = origin.host();
  if (host.starts_with('['))
    host = host.substr(1, host.size() - 2);
  if (!runtime->tls().NeedsProbe(host, origin.port()))
    return FALSE;
  std::shared_ptr<WebKitPolicyDecision> held(WEBKIT_POLICY_DECISION(g_object_ref(decision)),
                                             [](WebKitPolicyDecision* d) { g_object_unref(d); });
  // Used once: when the check is done, or when it has not answered in time (a server that takes
  // the connection and never answers), so that the load goes on and fails as it must.
  auto use = std::make_shared<std::function<void()>>([held, used = false]() mutable {
    if (!std::exchange(used, true))
      webkit_policy_decision_use(held.get());
  });
  runtime->CheckTlsHost(host, origin.port(), [use] { (*use)(); });
  g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, kHoldLimitSeconds,
      [](gpointer data) -> gboolean {
        (**static_cast<std::shared_ptr<std::function<void()>>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<std::function<void()>>(use),
      [](gpointer data) { delete static_cast<std::shared_ptr<std::function<void()>>*>(data); });
  return TRUE;
}

void OnResourceFailedWithTlsErrors(WebKitWebResource* resource,
                                   GTlsCertificate* certificate,
                                   GTlsCertificateFlags errors,
                                   gpointer) {
  // Only where a web process could not ask before its request (no answer in time): that load
  // fails, later ones pass when the bundle vouches for the certificate.
  EngineRuntime* runtime = EngineRuntime::Get();
  // The comparison is exact, not a bit test: a certificate that is also expired or made out to
  // another host has more flags set and is not put to the bundle.
  if (runtime && errors == G_TLS_CERTIFICATE_UNKNOWN_CA)
    runtime->tls().AllowIfVouched(certificate, HostOf(webkit_web_resource_get_uri(resource)));
}

void OnResourceLoadStarted(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*, Self*) {
  // The resource is an object of its own and ReleaseView disconnects handlers from the view alone.
  // The handler therefore gets no browser pointer, which could be stale by the time the resource
  // fails.
  g_signal_connect(resource, "failed-with-tls-errors", G_CALLBACK(OnResourceFailedWithTlsErrors),
                   nullptr);
}

// --- Display ---

void OnTitleChanged(WebKitWebView* view, GParamSpec*, Self* self) {
  const char* title = webkit_web_view_get_title(view);
  const char* uri = webkit_web_view_get_uri(view);
  // A page without a title is known by its address, as the engine reports it.
  std::string text = title && *title ? title : (uri ? uri : "");
  if (text.empty())
    return;
  Notify<CefDisplayHandler>(self, &CefClient::GetDisplayHandler,
                            [text](auto h, auto b) { h->OnTitleChange(b.get(), text); });
}

void OnUriChanged(WebKitWebView* view, GParamSpec*, Self* self) {
  const char* uri = webkit_web_view_get_uri(view);
  std::string text = uri ? uri : "";
  // Unlike the title, an empty address is reported too.
  Notify<CefDisplayHandler>(self, &CefClient::GetDisplayHandler, [text](auto h, auto b) {
    h->OnAddressChange(b.get(), b->GetMainFrame(), text);
  });
}

void OnLoadingChanged(WebKitWebView* view, GParamSpec*, Self* self) {
  // All three values are read together at the signal, so the client gets one consistent state even
  // if the view has moved on when the task runs.
  const bool loading = webkit_web_view_is_loading(view);
  const bool back = webkit_web_view_can_go_back(view);
  const bool forward = webkit_web_view_can_go_forward(view);
  Notify<CefLoadHandler>(self, &CefClient::GetLoadHandler, [=](auto h, auto b) {
    h->OnLoadingStateChange(b.get(), loading, back, forward);
  });
}

// --- Full screen ---

// A page's own full screen (element.requestFullscreen) is the client's to show: it is told, and
// WebKit is kept from making the view's top-level window full screen behind the client's back.
// The document enters and leaves full screen as it asked either way; the client takes it out
// again where it refuses (ExitFullscreen).
gboolean OnEnterFullScreen(WebKitWebView*, Self* self) {
  self->fullscreen_ = true;
  Notify<CefDisplayHandler>(self, &CefClient::GetDisplayHandler,
                            [](auto h, auto b) { h->OnFullscreenModeChange(b.get(), true); });
  return TRUE;
}

gboolean OnLeaveFullScreen(WebKitWebView*, Self* self) {
  self->fullscreen_ = false;
  Notify<CefDisplayHandler>(self, &CefClient::GetDisplayHandler,
                            [](auto h, auto b) { h->OnFullscreenModeChange(b.get(), false); });
  return TRUE;
}

// --- Popups ---

GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, Self* self) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  const std::string target = uri ? uri : "";
  const bool gesture = webkit_navigation_action_is_user_gesture(action);
  if (self->popups_from_gestures_only_) {
    if (!gesture || self->input_serial_ == 0 || self->popup_serial_ == self->input_serial_)
      return nullptr;
    self->popup_serial_ = self->input_serial_;
  }
  const auto disposition =
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED
          ? WOD_NEW_FOREGROUND_TAB
          : WOD_NEW_POPUP;
  Notify<CefLifeSpanHandler>(self, &CefClient::GetLifeSpanHandler, [=](auto h, auto b) {
    CefWindowInfo info;
    CefRefPtr<CefClient> client = b->client();
    CefBrowserSettings settings;
    bool no_js_access = false;
    CefPopupFeatures features;
    // Whatever the answer, no popup window opens: the client decides where the address goes.
    h->OnBeforePopup(b.get(), b->GetMainFrame(), target, "", disposition, gesture, features, info,
                     client, settings, &no_js_access);
  });
  return nullptr;
}

// --- Close ---

void OnClose(WebKitWebView*, Self* self) {
  // Comes after the page agreed to webkit_web_view_try_close, and also when a script closes its
  // own window. In the second case CloseBrowser was not called, so closing_ may still be false.
  self->FinishClose();
}

gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, Self* self) {
  // Closing must not hang on a "leave this page?" prompt nobody can answer.
  if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM &&
      self->closing()) {
    // Confirming means leaving the page, so the close started by CloseBrowser goes on to the close
    // signal.
    webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
    return TRUE;
  }
  // Alerts, prompts and a beforeunload question during normal browsing are left to WebKit's own
  // dialogs.
  return FALSE;
}

// --- Input ---

// Before WebKit sends the event on to the page.
gboolean OnPress(GtkWidget*, GdkEvent* event, Self* self) {
  const GdkEventType type = gdk_event_get_event_type(event);
  if (type == GDK_BUTTON_PRESS || type == GDK_TOUCH_BEGIN)
    ++self->input_serial_;
  return FALSE;
}

gboolean OnKey(GtkWidget*, GdkEventKey* event, Self* self) {
  if (event->type == GDK_KEY_PRESS)
    ++self->input_serial_;
  CefRefPtr<CefClient> client = self->client();
  CefRefPtr<CefKeyboardHandler> handler = client ? client->GetKeyboardHandler() : nullptr;
  if (!handler)
    return FALSE;
  CefRefPtr<BrowserImpl> keep(self);
  const CefKeyEvent key = KeyEventFromGdk(*event);
  bool shortcut = false;
  return handler->OnPreKeyEvent(self, key, event, &shortcut) ? TRUE : FALSE;
}

// Lends WebKit's menu to the client for the length of one signal. The client may keep its
// reference to the model longer, so OnContextMenu detaches it before returning.
class MenuModelImpl : public CefMenuModel {
 public:
  explicit MenuModelImpl(WebKitContextMenu* menu) : menu_(menu) {}
  std::size_t GetCount() override { return menu_ ? webkit_context_menu_get_n_items(menu_) : 0; }
  bool Clear() override {
    if (menu_)
      webkit_context_menu_remove_all(menu_);
    return menu_ != nullptr;
  }
  // Afterwards the count is 0 and Clear answers false, instead of touching a menu that WebKit may
  // have freed.
  void Detach() { menu_ = nullptr; }

 private:
  WebKitContextMenu* menu_;  // valid during the signal only
  IMPLEMENT_REFCOUNTING(MenuModelImpl);
};

// Holds copies of the click's position and addresses, so it stays valid if the client keeps it
// after the signal, unlike the menu model.
class ContextMenuParamsImpl : public CefContextMenuParams {
 public:
  ContextMenuParamsImpl(int x, int y, std::string link, std::string page)
      : x_(x), y_(y), link_(std::move(link)), page_(std::move(page)) {}
  int GetXCoord() override { return x_; }
  int GetYCoord() override { return y_; }
  CefString GetLinkUrl() override { return link_; }
  CefString GetPageUrl() override { return page_; }

 private:
  int x_, y_;
  std::string link_, page_;
  IMPLEMENT_REFCOUNTING(ContextMenuParamsImpl);
};

// Does nothing either way: whether a menu appears is settled by what RunContextMenu returns and by
// the items left in the menu, not by a later call.
class NoMenuCallback : public CefRunContextMenuCallback {
 public:
  void Continue(int, int) override {}
  void Cancel() override {}
  IMPLEMENT_REFCOUNTING(NoMenuCallback);
};

gboolean OnContextMenu(WebKitWebView* view,
                       WebKitContextMenu* menu,
                       GdkEvent* event,
                       WebKitHitTestResult* hit,
                       Self* self) {
  CefRefPtr<CefClient> client = self->client();
  CefRefPtr<CefContextMenuHandler> handler = client ? client->GetContextMenuHandler() : nullptr;
  if (!handler)
    return FALSE;
  CefRefPtr<BrowserImpl> keep(self);
  // Without an event the position is reported as 0, 0. Fractions are cut off below, so 12.7
  // becomes 12.
  double x = 0, y = 0;
  if (event)
    gdk_event_get_coords(event, &x, &y);
  const char* link = hit ? webkit_hit_test_result_get_link_uri(hit) : nullptr;
  const char* page = webkit_web_view_get_uri(view);
  CefRefPtr<ContextMenuParamsImpl> params = new ContextMenuParamsImpl(
      static_cast<int>(x), static_cast<int>(y), link ? link : "", page ? page : "");
  CefRefPtr<MenuModelImpl> model = new MenuModelImpl(menu);
  // The client first gets the chance to empty the menu and is then asked whether it shows one
  // itself. Both calls are direct, since WebKit's menu is valid during the signal only.
  handler->OnBeforeContextMenu(self, self->GetMainFrame(), params.get(), model.get());
  const bool taken = handler->RunContextMenu(self, self->GetMainFrame(), params.get(), model.get(),
                                             new NoMenuCallback());
  const bool empty = webkit_context_menu_get_n_items(menu) == 0;
  model->Detach();
  // TRUE keeps WebKit's menu from opening. If the client clears the items and RunContextMenu
  // answers false, taken is false but empty is true, so still no menu appears.
  return (taken || empty) ? TRUE : FALSE;
}

// Tells the client just whether the drag offers files. Whatever does not is called a link, dragged
// text included, and neither the address nor the file names are given.
class DragDataImpl : public CefDragData {
 public:
  explicit DragDataImpl(bool file) : file_(file) {}
  bool IsFile() override { return file_; }
  bool IsLink() override { return !file_; }
  CefString GetLinkURL() override { return {}; }
  bool GetFileNames(std::vector<CefString>& names) override {
    names.clear();
    return false;
  }

 private:
  bool file_;
  IMPLEMENT_REFCOUNTING(DragDataImpl);
};

// Asks the client once per drag, when it first comes over the view; the answer holds for every
// motion and the drop of that drag, also after it left the view and came back.
bool DragRefused(Self* self, GdkDragContext* context) {
  // The same context pointer means the same drag. This holds because the reference taken below
  // stops the address from being reused; ReleaseView drops the last one.
  if (self->drag_ == context)
    return self->drag_refused_;
  if (self->drag_)
    g_object_unref(self->drag_);
  self->drag_ = GDK_DRAG_CONTEXT(g_object_ref(context));
  // Set before the handler is looked up, so that without a handler the drag is remembered as
  // accepted.
  self->drag_refused_ = false;
  CefRefPtr<CefClient> client = self->client();
  CefRefPtr<CefDragHandler> handler = client ? client->GetDragHandler() : nullptr;
  if (!handler)
    return false;
  bool file = false;
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
    gchar* name = gdk_atom_name(GDK_POINTER_TO_ATOM(t->data));
    // A drag offers its data in several formats, and one "text/uri-list" among them is enough to
    // count as files.
    file = file || g_strcmp0(name, "text/uri-list") == 0;
    g_free(name);
  }
  CefRefPtr<BrowserImpl> keep(self);
  const auto actions = gdk_drag_context_get_actions(context);
  // Translates the actions the source allows bit by bit: a drag that may copy or move gives the
  // copy and move bits without the link bit.
  CefDragOperationsMask mask = DRAG_OPERATION_NONE;
  if (actions & GDK_ACTION_COPY)
    mask |= DRAG_OPERATION_COPY;
  if (actions & GDK_ACTION_LINK)
    mask |= DRAG_OPERATION_LINK;
  if (actions & GDK_ACTION_MOVE)
    mask |= DRAG_OPERATION_MOVE;
  self->drag_refused_ = handler->OnDragEnter(self, new DragDataImpl(file), mask);
  return self->drag_refused_;
}

gboolean OnDragMotion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, Self* self) {
  // FALSE passes the motion on to WebKit, which then treats the drag as usual.
  if (!DragRefused(self, context))
    return FALSE;
  // Action 0 tells the source that nothing can be dropped here. This has to be said for each
  // motion, as GTK expects a status every time.
  gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
  return TRUE;
}

gboolean OnDragDrop(GtkWidget*, GdkDragContext* context, gint, gint, guint time, Self* self) {
  if (!DragRefused(self, context))
    return FALSE;
  // Ends the drag as unsuccessful and without deletion, so the source keeps its data even if it
  // was a move. TRUE then keeps the drop from the page.
  gtk_drag_finish(context, FALSE, FALSE, time);
  return TRUE;
}

// --- The web process ---

void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, Self* self) {
  self->OnRendererGone();
  // WebKit says nothing more of a full screen whose page went with its process: it ended.
  if (self->fullscreen_)
    OnLeaveFullScreen(nullptr, self);
  cef_termination_status_t status = TS_ABNORMAL_TERMINATION;
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      status = TS_PROCESS_CRASHED;
      break;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      status = TS_PROCESS_OOM;
      break;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      status = TS_PROCESS_WAS_KILLED;
      break;
  }
  Notify<CefRequestHandler>(self, &CefClient::GetRequestHandler, [status](auto h, auto b) {
    h->OnRenderProcessTerminated(b.get(), status);
  });
}

gboolean OnUserMessage(WebKitWebView*, WebKitUserMessage* message, Self* self) {
  if (g_strcmp0(webkit_user_message_get_name(message), kProcessIdentityName) == 0) {
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE(kProcessIdentityType))) {
      gint32 inner_pid = 0;
      guint64 start_ticks = 0;
      g_variant_get(parameters, kProcessIdentityType, &inner_pid, &start_ticks);
      self->SetProcessIdentity(ProcessIdentity{inner_pid, start_ticks});
    }
    return TRUE;
  }
  if (g_strcmp0(webkit_user_message_get_name(message), kProcessMessageName) != 0)
    return FALSE;
  CefRefPtr<CefProcessMessage> decoded =
      DecodeProcessMessage(webkit_user_message_get_parameters(message));
  CefRefPtr<CefClient> client = self->client();
  if (!decoded || !client)
    return TRUE;
  CefRefPtr<BrowserImpl> keep(self);
  QueueOnMainLoop([keep, client, decoded] {
    client->OnProcessMessageReceived(keep.get(), PID_RENDERER, decoded);
  });
  return TRUE;
}

}  // namespace

void BrowserImpl::ConnectSignals() {
  GObject* v = G_OBJECT(view_);
  g_signal_connect(v, "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(v, "load-failed", G_CALLBACK(OnLoadFailed), this);
  g_signal_connect(v, "load-failed-with-tls-errors", G_CALLBACK(OnLoadFailedWithTlsErrors), this);
  g_signal_connect(v, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  g_signal_connect(v, "resource-load-started", G_CALLBACK(OnResourceLoadStarted), this);
  g_signal_connect(v, "notify::title", G_CALLBACK(OnTitleChanged), this);
  g_signal_connect(v, "notify::uri", G_CALLBACK(OnUriChanged), this);
  g_signal_connect(v, "notify::is-loading", G_CALLBACK(OnLoadingChanged), this);
  g_signal_connect(v, "enter-fullscreen", G_CALLBACK(OnEnterFullScreen), this);
  g_signal_connect(v, "leave-fullscreen", G_CALLBACK(OnLeaveFullScreen), this);
  g_signal_connect(v, "create", G_CALLBACK(OnCreate), this);
  g_signal_connect(v, "close", G_CALLBACK(OnClose), this);
  g_signal_connect(v, "script-dialog", G_CALLBACK(OnScriptDialog), this);
  g_signal_connect(v, "button-press-event", G_CALLBACK(OnPress), this);
  g_signal_connect(v, "touch-event", G_CALLBACK(OnPress), this);
  g_signal_connect(v, "key-press-event", G_CALLBACK(OnKey), this);
  g_signal_connect(v, "key-release-event", G_CALLBACK(OnKey), this);
  g_signal_connect(v, "context-menu", G_CALLBACK(OnContextMenu), this);
  g_signal_connect(v, "drag-motion", G_CALLBACK(OnDragMotion), this);
  g_signal_connect(v, "drag-drop", G_CALLBACK(OnDragDrop), this);
  g_signal_connect(v, "user-message-received", G_CALLBACK(OnUserMessage), this);
  g_signal_connect(v, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), this);
}

cef_errorcode_t ErrorCodeFromGError(const GError* error) {
  if (!error)
    return ERR_FAILED;
  if (error->domain == WEBKIT_NETWORK_ERROR) {
    switch (error->code) {
      case WEBKIT_NETWORK_ERROR_CANCELLED:
        return ERR_ABORTED;
      case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST:
        return ERR_FILE_NOT_FOUND;
      case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL:
        return ERR_UNKNOWN_URL_SCHEME;
      case WEBKIT_NETWORK_ERROR_TRANSPORT:
        return ERR_CONNECTION_FAILED;
      default:
        return ERR_FAILED;
    }
  }
  if (error->domain == WEBKIT_POLICY_ERROR) {
    // The navigation became a download or was refused by policy: the load was cancelled.
    return ERR_ABORTED;
  }
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CANCELLED:
        // Loads the page or the client stop end with WebKit's own cancellation above; this one
        // is the network stack giving up a secure connection whose server never answered.
        return ERR_TIMED_OUT;
      case G_IO_ERROR_CONNECTION_REFUSED:
        return ERR_CONNECTION_REFUSED;
      case G_IO_ERROR_TIMED_OUT:
        return ERR_TIMED_OUT;
      case G_IO_ERROR_HOST_UNREACHABLE:
      case G_IO_ERROR_NETWORK_UNREACHABLE:
        return ERR_ADDRESS_UNREACHABLE;
      case G_IO_ERROR_CONNECTION_CLOSED:
      case G_IO_ERROR_PARTIAL_INPUT:
        return ERR_CONNECTION_CLOSED;
      case G_IO_ERROR_NOT_CONNECTED:
        return ERR_CONNECTION_FAILED;
      default:
        return ERR_FAILED;
    }
  }
  if (error->domain == G_RESOLVER_ERROR)
    return ERR_NAME_NOT_RESOLVED;
  if (error->domain == G_TLS_ERROR)
    return ERR_SSL_PROTOCOL_ERROR;
  return ERR_FAILED;
}

// Several flags can be set at once, and the order of the tests picks the one to report. A
// certificate that is expired and also from an unknown authority gives ERR_CERT_DATE_INVALID; an
// unknown authority is named when none of the earlier tests matched.
cef_errorcode_t ErrorCodeFromTlsFlags(GTlsCertificateFlags flags) {
  if (flags & G_TLS_CERTIFICATE_BAD_IDENTITY)
    return ERR_CERT_COMMON_NAME_INVALID;
  if (flags & (G_TLS_CERTIFICATE_EXPIRED | G_TLS_CERTIFICATE_NOT_ACTIVATED))
    return ERR_CERT_DATE_INVALID;
  if (flags & G_TLS_CERTIFICATE_REVOKED)
    return ERR_CERT_REVOKED;
  if (flags & G_TLS_CERTIFICATE_UNKNOWN_CA)
    return ERR_CERT_AUTHORITY_INVALID;
  // Reached with flags not tested above, such as an insecure algorithm, and with no flag at all.
  return ERR_CERT_INVALID;
}

}  // namespace kelvo::engine
