#include "src/renderer/cef_client_renderer_app.h"

#include "src/renderer/auto_login_renderer.h"
#include "src/renderer/cef_v8_auto_login_handle.h"
#include "src/renderer/cef_v8_js_handle.h"
#include "src/renderer/page_messages.h"
#include "src/renderer/page_trust.h"

namespace {

// The engine takes popups from user gestures only, and one per gesture, so that no frame opens
// windows on its own. The operator's pages open games without a click, so their `window.open`
// hands the address to the client at once, as an absolute address; like every popup of the
// client it opens no window of the engine's (the page gets null). Runs before the page's first
// script, with the document's own `starterAction`.
constexpr char kOpenThroughTheClient[] = R"((function (send, name) {
  var open = function (url) {
    var target = "about:blank";
    if (url !== undefined && String(url) !== "") {
      try { target = new URL(String(url), document.baseURI).href; } catch (e) { return null; }
    }
    send({action: name, argument: {url: target}});
    return null;
  };
  Object.defineProperty(window, "open", {value: open, writable: true, configurable: true});
}))";

}  // namespace

void CCefClientRendererApp::OnContextCreated(CefRefPtr<ZurErudavu> browser,
                                             CefRefPtr<CefFrame> frame,
                                             CefRefPtr<CefV8Context> context) {
  // The frame's document decides, by the origin the engine gave it: only the operator's own pages
  // may use the client, and none of them sandboxed.
  if (!frame || !context || !kelvo::page::IsTrustedUrl(frame->GetDocumentOrigin()))
    return;
  CefRefPtr<CefV8Value> window = context->GetGlobal();
  if (!window)
    return;
  CefRefPtr<CefV8Handler> handler = new CCefV8JsHandle(browser, installed_version_);
  for (const char16_t* name : CCefV8JsHandle::kFunctionNames) {
    window->SetValue(CefString(name), CefV8Value::CreateFunction(CefString(name), handler),
                     V8_PROPERTY_ATTRIBUTE_NONE);
  }
  CefRefPtr<CefV8Handler> auto_login = new CCefV8AutoLoginHandle(auto_login_calls_);
  const CefString auto_login_name(kelvo::page::kInputUsernamePassword);
  window->SetValue(auto_login_name, CefV8Value::CreateFunction(auto_login_name, auto_login),
                   V8_PROPERTY_ATTRIBUTE_NONE);

  CefRefPtr<CefV8Value> result;
  CefString exception;
  const std::string script = std::string(kOpenThroughTheClient) + "(window.starterAction, \"" +
                             CefString(kelvo::page::kOpenPopup).ToString() + "\");";
  context->Eval(CefString(script), CefString(), 0, result, exception);
}

bool CCefClientRendererApp::OnProcessMessageReceived(CefRefPtr<ZurErudavu> browser,
                                                     CefProcessId /*source_process*/,
                                                     CefRefPtr<CefProcessMessage> message) {
  return kelvo::autologin::HandleAutoLoginMessage(browser, message, *auto_login_calls_);
}
