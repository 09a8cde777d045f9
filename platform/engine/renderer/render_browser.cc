#include "platform/engine/renderer/render_browser.h"

#include "platform/engine/engine_messages.h"
#include "platform/engine/renderer/document_origin.h"
#include "platform/engine/renderer/extension_state.h"
#include "platform/engine/renderer/v8_impl.h"

namespace kelvo::engine::renderer {

RenderBrowser::RenderBrowser(WebKitWebPage* page)
    : page_(page), id_(static_cast<int>(webkit_web_page_get_id(page))) {}

// Each call makes a new RenderFrame, so two results for the same frame are different objects;
// compare them by GetIdentifier, not by pointer.
CefRefPtr<CefFrame> RenderBrowser::GetMainFrame() {
  if (!page_)
    return nullptr;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitFrame* frame = webkit_web_page_get_main_frame(page_);
  G_GNUC_END_IGNORE_DEPRECATIONS
  return frame ? new RenderFrame(this, frame) : nullptr;
}

void RenderBrowser::RunInMainFrame(const char* script) {
  if (CefRefPtr<CefFrame> frame = GetMainFrame())
    frame->ExecuteJavaScript(script, "", 1);
}

void RenderBrowser::GoBack() {
  RunInMainFrame("history.back()");
}
void RenderBrowser::GoForward() {
  RunInMainFrame("history.forward()");
}
void RenderBrowser::Reload() {
  RunInMainFrame("location.reload()");
}
void RenderBrowser::StopLoad() {
  RunInMainFrame("window.stop()");
}

bool RenderBrowser::SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) {
  if (!page_ || !message || target != PID_BROWSER)
    return false;
  // Checked before anything is encoded; a message of exactly kMaxProcessMessageSize still passes.
  if (ProcessMessageSize(*message) > kMaxProcessMessageSize)
    return false;
  // The sender is the script context running now, when it belongs to this browser; the browser
  // process decides from its origin whether to listen. The origin is checked at this moment: a
  // context whose document is gone or replaced sends nothing.
  std::string origin;
  std::int64_t frame_id = 0;
  ExtensionState* state = ExtensionState::Get();
  CefRefPtr<V8ContextImpl> context = state ? state->CurrentContext() : nullptr;
  // With no context entered, or one of another browser on top, the message still goes out, but
  // with an empty origin and frame id 0.
  if (context && context->browser_id() == id_) {
    if (!context->IsCurrentDocument())
      return false;
    origin = context->origin();
    frame_id = static_cast<std::int64_t>(webkit_frame_get_id(context->frame()));
  }
  GVariant* params = EncodeProcessMessage(*message, origin, frame_id);
  WebKitUserMessage* user_message = webkit_user_message_new(kProcessMessageName, params);
  // No callback is given, so true means only that the message was handed to WebKit, not that it
  // arrived.
  webkit_web_page_send_message_to_view(page_, user_message, nullptr, nullptr, nullptr);
  return true;
}

RenderFrame::RenderFrame(CefRefPtr<RenderBrowser> browser, WebKitFrame* frame)
    : browser_(std::move(browser)), frame_(WEBKIT_FRAME(g_object_ref(frame))) {}

RenderFrame::~RenderFrame() {
  g_object_unref(frame_);
}

bool RenderFrame::IsValid() {
  return browser_->page() != nullptr;
}
bool RenderFrame::IsMain() {
  return webkit_frame_is_main_frame(frame_);
}

std::int64_t RenderFrame::GetIdentifier() {
  return static_cast<std::int64_t>(webkit_frame_get_id(frame_));
}

CefString RenderFrame::GetURL() {
  const char* uri = webkit_frame_get_uri(frame_);
  return uri ? CefString(uri) : CefString();
}

CefString RenderFrame::GetDocumentOrigin() {
  if (!IsValid() || !FrameIsAttached(frame_))
    return CefString();
  return CefString(DocumentOrigin(frame_));
}

void RenderFrame::ExecuteJavaScript(const CefString& code,
                                    const CefString& script_url,
                                    int start_line) {
  if (!IsValid())
    return;
  JSCContext* context = webkit_frame_get_js_context(frame_);
  if (!context)
    return;
  CefRefPtr<V8ContextImpl> v8 = new V8ContextImpl(context, frame_, browser_->GetIdentifier());
  // webkit_frame_get_js_context returned a reference of our own, which is given back once the
  // wrapper is built.
  g_object_unref(context);
  CefRefPtr<CefV8Value> ignored;
  CefString exception;
  // The result and any exception text are dropped, so callers cannot tell whether the script
  // succeeded.
  v8->Eval(code, script_url, start_line, ignored, exception);
}

CefRefPtr<CefV8Context> RenderFrame::GetV8Context() {
  JSCContext* context = webkit_frame_get_js_context(frame_);
  if (!context)
    return nullptr;
  CefRefPtr<CefV8Context> v8 = new V8ContextImpl(context, frame_, browser_->GetIdentifier());
  g_object_unref(context);
  return v8;
}

void RenderFrame::LoadURL(const CefString& url) {
  CefRefPtr<CefV8Context> context = GetV8Context();
  if (!context)
    return;
  CefRefPtr<CefV8Value> global = context->GetGlobal();
  CefRefPtr<CefV8Value> location = global ? global->GetValue("location") : nullptr;
  CefRefPtr<CefV8Value> assign = location ? location->GetValue("assign") : nullptr;
  if (!assign)
    return;
  // CreateString and ExecuteFunction are given no context, so this frame's is entered until the
  // function returns. The address travels as an argument rather than as script text, so quotes in
  // it need no escaping, and `location` is passed as the receiver that assign() requires.
  ScopedContext scope(static_cast<V8ContextImpl*>(context.get()));
  assign->ExecuteFunction(location, {CefV8Value::CreateString(url)});
}

}  // namespace kelvo::engine::renderer
