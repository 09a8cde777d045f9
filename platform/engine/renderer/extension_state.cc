#include "platform/engine/renderer/extension_state.h"

#include <set>
#include <string>

#include "platform/engine/engine_messages.h"
#include "platform/engine/process_identity.h"
#include "platform/engine/renderer/render_browser.h"
#include "platform/engine/renderer/v8_impl.h"

namespace kelvo::engine::renderer {
namespace {

// The web process's one extension state; it lives as long as the process.
ExtensionState* g_state = nullptr;

}  // namespace

void ExtensionState::Start(WebKitWebExtension* extension, GVariant* user_data) {
  if (g_state)
    return;
  g_state = new ExtensionState();

  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  std::vector<const char*> argv;
  const gchar** strings = nullptr;
  const gchar* tls_check_socket = "";
  const gchar** hosts_in_force = nullptr;
  const gchar* query_socket = "";
  if (user_data && g_variant_is_of_type(user_data, G_VARIANT_TYPE(kExtensionInitType))) {
    g_variant_get(user_data, "(^a&s&s^a&s&s)", &strings, &tls_check_socket, &hosts_in_force,
                  &query_socket);
    for (const gchar** p = strings; p && *p; ++p)
      argv.push_back(*p);
  }
  std::set<std::string> confirmed;
  for (const gchar** p = hosts_in_force; p && *p; ++p)
    confirmed.insert(*p);
  g_free(hosts_in_force);
  if (argv.empty())
    argv.push_back("kelvo");
  command_line->InitFromArgv(static_cast<int>(argv.size()), argv.data());
  g_free(strings);
  command_line->AppendSwitchWithValue("type", "renderer");

  g_state->app_ = CefCreateRendererApplication(command_line);
  if (g_state->app_)
    g_state->handler_ = g_state->app_->GetRenderProcessHandler();
  g_state->visit_world_ = webkit_script_world_new_with_name("kelvo-dom-visit");
  g_state->origin_world_ = webkit_script_world_new_with_name("kelvo-origin");
  g_state->tls_check_ = std::make_unique<TlsCheckClient>(tls_check_socket, std::move(confirmed));
  g_state->socket_check_ = [](const char* origin) { g_state->tls_check_->BeforeRequest(origin); };
  g_state->browser_query_ = std::make_unique<BrowserQueryClient>(query_socket);

  g_signal_connect(extension, "page-created", G_CALLBACK(OnPageCreated), g_state);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(OnWindowObjectCleared), g_state);
  if (g_state->handler_) {
    g_state->handler_->OnRenderThreadCreated(CefListValue::Create());
    g_state->handler_->OnWebKitInitialized();
  }
}

ExtensionState* ExtensionState::Get() {
  return g_state;
}

CefRefPtr<RenderBrowser> ExtensionState::FindBrowser(int id) const {
  auto it = browsers_.find(id);
  return it == browsers_.end() ? nullptr : it->second;
}

// The pointer is not owned. OnFrameGone removes the entry when the frame is destroyed, so do not
// keep the result for later.
WebKitFrame* ExtensionState::FindFrame(std::uint64_t frame_id) const {
  auto it = frames_.find(frame_id);
  return it == frames_.end() ? nullptr : it->second;
}

// Builds the bridge on first use and again when the frame shows another document. A bridge without
// a context stays in the map but is answered as null. Callers share ownership, so a bridge in use
// survives its removal from the map.
std::shared_ptr<const DocumentBridge> ExtensionState::Bridge(WebKitFrame* frame,
                                                             JSGlobalContextRef document) {
  std::shared_ptr<const DocumentBridge>& bridge = bridges_[webkit_frame_get_id(frame)];
  if (!bridge || bridge->document() != document)
    bridge = std::make_shared<const DocumentBridge>(frame, document);
  return bridge->context() ? bridge : nullptr;
}

void ExtensionState::OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer self) {
  auto* state = static_cast<ExtensionState*>(self);
  CefRefPtr<RenderBrowser> browser = new RenderBrowser(page);
  state->browsers_[browser->GetIdentifier()] = browser;
  g_object_weak_ref(G_OBJECT(page), OnPageGone, self);
  g_signal_connect(page, "user-message-received", G_CALLBACK(OnUserMessage), self);
  g_signal_connect(page, "send-request", G_CALLBACK(OnSendRequest), self);
  // The view learns which process runs it now: a page is created anew in each process it moves to.
  if (const std::optional<ProcessIdentity> own = OwnProcessIdentity()) {
    webkit_web_page_send_message_to_view(
        page,
        webkit_user_message_new(kProcessIdentityName,
                                g_variant_new(kProcessIdentityType, own->inner_pid,
                                              static_cast<guint64>(own->start_ticks))),
        nullptr, nullptr, nullptr);
  }
  if (state->handler_)
    state->handler_->OnBrowserCreated(browser.get());
}

gboolean ExtensionState::OnSendRequest(WebKitWebPage*,
                                       WebKitURIRequest* request,
                                       WebKitURIResponse*,
                                       gpointer self) {
  // Every load of the page comes here first, redirects included: frames, scripts, XHR, fetch.
  static_cast<ExtensionState*>(self)->tls_check_->BeforeRequest(
      webkit_uri_request_get_uri(request));
  // FALSE lets the load go on; TRUE would cancel it.
  return FALSE;
}

// The page is being destroyed, so it is found by comparing addresses and not by asking it for its
// id.
void ExtensionState::OnPageGone(gpointer self, GObject* page) {
  auto* state = static_cast<ExtensionState*>(self);
  for (auto it = state->browsers_.begin(); it != state->browsers_.end(); ++it) {
    if (G_OBJECT(it->second->page()) != page)
      continue;
    // This reference keeps the browser alive after the erase, for Detach and for the handler's
    // last call.
    CefRefPtr<RenderBrowser> browser = it->second;
    state->browsers_.erase(it);
    browser->Detach();
    if (state->handler_)
      state->handler_->OnBrowserDestroyed(browser.get());
    return;
  }
}

void ExtensionState::OnFrameGone(gpointer self, GObject* frame) {
  auto* state = static_cast<ExtensionState*>(self);
  for (auto it = state->frames_.begin(); it != state->frames_.end();) {
    if (G_OBJECT(it->second) == frame) {
      state->bridges_.erase(it->first);
      state->origin_memos_.erase(it->first);
      it = state->frames_.erase(it);
    } else {
      ++it;
    }
  }
}

void ExtensionState::OnWindowObjectCleared(WebKitScriptWorld* world,
                                           WebKitWebPage* page,
                                           WebKitFrame* frame,
                                           gpointer self) {
  auto* state = static_cast<ExtensionState*>(self);
  const std::uint64_t frame_id = webkit_frame_get_id(frame);
  // A new document: what was kept of the old one is let go.
  state->bridges_.erase(frame_id);
  state->origin_memos_.erase(frame_id);
  if (!state->frames_.contains(frame_id)) {
    state->frames_[frame_id] = frame;
    g_object_weak_ref(G_OBJECT(frame), OnFrameGone, self);
  }
  // Every document, trusted or not: its sockets pass the same certificate check as its loads.
  GuardWebSockets(frame, world, &state->socket_check_);
  CefRefPtr<RenderBrowser> browser =
      state->FindBrowser(static_cast<int>(webkit_web_page_get_id(page)));
  if (!state->handler_ || !browser)
    return;
  JSCContext* jsc = webkit_frame_get_js_context_for_script_world(frame, world);
  if (!jsc)
    return;
  CefRefPtr<V8ContextImpl> context = new V8ContextImpl(jsc, frame, browser->GetIdentifier());
  g_object_unref(jsc);
  ScopedContext scope(context);
  state->handler_->OnContextCreated(browser.get(), new RenderFrame(browser, frame), context.get());
}

// Messages with another name answer FALSE and stay open to other handlers. One with our name
// answers TRUE even when it cannot be decoded or nobody is there to receive it.
gboolean ExtensionState::OnUserMessage(WebKitWebPage* page,
                                       WebKitUserMessage* message,
                                       gpointer self) {
  auto* state = static_cast<ExtensionState*>(self);
  if (g_strcmp0(webkit_user_message_get_name(message), kProcessMessageName) != 0)
    return FALSE;
  CefRefPtr<CefProcessMessage> decoded =
      DecodeProcessMessage(webkit_user_message_get_parameters(message));
  CefRefPtr<RenderBrowser> browser =
      state->FindBrowser(static_cast<int>(webkit_web_page_get_id(page)));
  if (decoded && browser && state->handler_) {
    state->handler_->OnProcessMessageReceived(browser.get(), PID_BROWSER, decoded);
  }
  return TRUE;
}

// Pushes and pops must pair up, so scopes nest like the calls they surround. Start must have run,
// as the result of Get is used unchecked.
ScopedContext::ScopedContext(CefRefPtr<V8ContextImpl> context) {
  ExtensionState::Get()->PushContext(std::move(context));
}

ScopedContext::~ScopedContext() {
  ExtensionState::Get()->PopContext();
}

}  // namespace kelvo::engine::renderer
