// The application object of the client's web processes. WebKit loads the client's web-process
// extension into every web process and asks it for this object (CefCreateRendererApplication).
// Every call arrives on the web process's render thread.
//
// The client's nine functions go only on the `window` of documents whose origin is trusted
// (page_trust.h): the lobby's and the portal's. Any other document - an ad frame, a foreign iframe
// inside the lobby, about:blank, data:, another site a game opens - gets none, so it can neither
// read the user's records nor send commands.
#pragma once

#include <optional>
#include <string>

#include "platform/engine/cef_app.h"
#include "src/renderer/auto_login_calls.h"

class CCefClientRendererApp : public CefApp, public CefRenderProcessHandler {
 public:
  // `installed_version`: what the pages' getVersion answers, as the browser process handed it
  // over (installed_version.h); nothing to look it up in this process.
  explicit CCefClientRendererApp(std::optional<std::string> installed_version = std::nullopt)
      : installed_version_(std::move(installed_version)) {}

  // --- CefApp ---
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

  // --- CefRenderProcessHandler ---
  void OnContextCreated(CefRefPtr<ZurErudavu> browser,
                        CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override;
  // Handles auto-login's messages (src/renderer/auto_login_renderer.h): "input_username_password"
  // (letter case counts) and the login scripts; nothing else.
  bool OnProcessMessageReceived(CefRefPtr<ZurErudavu> browser,
                                CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

 private:
  // The auto-login calls of every page of this process that are on their way back.
  CefRefPtr<CAutoLoginCalls> auto_login_calls_ = new CAutoLoginCalls();
  const std::optional<std::string> installed_version_;
  IMPLEMENT_REFCOUNTING(CCefClientRendererApp);
};
