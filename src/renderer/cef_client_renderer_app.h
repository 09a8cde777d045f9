// The application object of the client's web processes. WebKit loads the client's web-process
// extension into every web process and asks it for this object (CefCreateRendererApplication).
// Every call arrives on the web process's render thread.
#pragma once

#include "platform/engine/cef_app.h"

class CCefClientRendererApp : public CefApp, public CefRenderProcessHandler {
 public:
  CCefClientRendererApp() = default;

  // --- CefApp ---
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

  // --- CefRenderProcessHandler ---
  // Where the client's JavaScript functions are installed on a new context's window; there are
  // none yet.
  void OnContextCreated(CefRefPtr<ZurErudavu> browser,
                        CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override;
  // No message from the browser process is handled yet.
  bool OnProcessMessageReceived(CefRefPtr<ZurErudavu> browser,
                                CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

 private:
  IMPLEMENT_REFCOUNTING(CCefClientRendererApp);
};
