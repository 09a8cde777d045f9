// The web-process side's state: one per web process, made when WebKit loads the extension module.
// Render thread only.
#pragma once

#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/engine/cef_app.h"
#include "platform/engine/renderer/browser_query_client.h"
#include "platform/engine/renderer/document_origin.h"
#include "platform/engine/renderer/native_function.h"
#include "platform/engine/renderer/socket_guard.h"
#include "platform/engine/renderer/tls_check_client.h"
#include "platform/engine/renderer/v8_impl.h"

namespace kelvo::engine::renderer {

class RenderBrowser;

class ExtensionState {
 public:
  // Called once from the module's entry point.
  static void Start(WebKitWebExtension* extension, GVariant* user_data);
  // Null before Start (never in a web process that loaded the module).
  static ExtensionState* Get();

  CefRefPtr<CefRenderProcessHandler> handler() const { return handler_; }
  CefRefPtr<RenderBrowser> FindBrowser(int id) const;
  WebKitFrame* FindFrame(std::uint64_t frame_id) const;
  // The bridge of the document `frame` shows, named by `document` (its global context): made on
  // first use, kept while the frame shows that document (a call in progress keeps its own
  // reference). Null when it cannot be made.
  std::shared_ptr<const DocumentBridge> Bridge(WebKitFrame* frame, JSGlobalContextRef document);
  // The connection on which this process asks the browser process (browser_query.h).
  BrowserQueryClient& browser_query() { return *browser_query_; }
  // The script world in which DOM visits run, apart from the page's own scripts.
  WebKitScriptWorld* visit_world() const { return visit_world_; }
  // The script world in which documents' origins are read, out of every page script's reach.
  WebKitScriptWorld* origin_world() const { return origin_world_; }
  // What was last worked out of the origin of the document of the frame `frame_id`; forgotten
  // when the frame gets a new document or goes.
  DocumentOriginMemo& OriginMemo(std::uint64_t frame_id) { return origin_memos_[frame_id]; }

  // The stack of contexts entered by this layer (OnContextCreated, native function calls).
  void PushContext(CefRefPtr<V8ContextImpl> context) { contexts_.push_back(std::move(context)); }
  void PopContext() { contexts_.pop_back(); }
  CefRefPtr<V8ContextImpl> CurrentContext() const {
    return contexts_.empty() ? nullptr : contexts_.back();
  }
  CefRefPtr<V8ContextImpl> EnteredContext() const {
    return contexts_.empty() ? nullptr : contexts_.front();
  }

 private:
  static void OnPageCreated(WebKitWebExtension* extension, WebKitWebPage* page, gpointer self);
  static void OnPageGone(gpointer self, GObject* page);
  static void OnWindowObjectCleared(WebKitScriptWorld* world,
                                    WebKitWebPage* page,
                                    WebKitFrame* frame,
                                    gpointer self);
  static gboolean OnSendRequest(WebKitWebPage* page,
                                WebKitURIRequest* request,
                                WebKitURIResponse* redirected,
                                gpointer self);
  static gboolean OnUserMessage(WebKitWebPage* page, WebKitUserMessage* message, gpointer self);
  static void OnFrameGone(gpointer self, GObject* frame);

  CefRefPtr<CefApp> app_;
  CefRefPtr<CefRenderProcessHandler> handler_;
  std::map<int, CefRefPtr<RenderBrowser>> browsers_;
  std::map<std::uint64_t, WebKitFrame*> frames_;  // weak: removed when the frame goes
  std::map<std::uint64_t, std::shared_ptr<const DocumentBridge>> bridges_;
  std::vector<CefRefPtr<V8ContextImpl>> contexts_;
  WebKitScriptWorld* visit_world_ = nullptr;
  WebKitScriptWorld* origin_world_ = nullptr;
  std::map<std::uint64_t, DocumentOriginMemo> origin_memos_;
  std::unique_ptr<TlsCheckClient> tls_check_;
  SocketCheck socket_check_;  // the sockets' way to tls_check_
  std::unique_ptr<BrowserQueryClient> browser_query_;
};

// Pushes a context for the life of a scope.
class ScopedContext {
 public:
  explicit ScopedContext(CefRefPtr<V8ContextImpl> context);
  ~ScopedContext();
  ScopedContext(const ScopedContext&) = delete;
  ScopedContext& operator=(const ScopedContext&) = delete;
};

}  // namespace kelvo::engine::renderer
