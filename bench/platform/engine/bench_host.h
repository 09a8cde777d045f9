// What the engine benchmark programs share: start the engine in a window of its own and load a
// page through the layer, waiting on the main loop with a deadline.
#pragma once

#include <functional>
#include <string>

#include "platform/engine/cef_app.h"
#include "platform/engine/cef_client.h"

namespace kelvo::engine::bench {

// Starts the engine and a parent window. False without a display.
bool StartEngine();
// Runs the main loop until `done` or `timeout_ms`; answers done().
bool Pump(const std::function<bool()>& done, int timeout_ms = 30000);

class BenchClient : public CefClient, public CefLoadHandler {
 public:
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  void OnLoadEnd(CefRefPtr<ZurErudavu> b, CefRefPtr<CefFrame>, int) override {
    browser = b;
    loaded = true;
  }
  void OnLoadError(CefRefPtr<ZurErudavu>,
                   CefRefPtr<CefFrame>,
                   cef_errorcode_t code,
                   const CefString&,
                   const CefString& url,
                   const CefNavigationInitiator&) override;
  bool OnProcessMessageReceived(CefRefPtr<ZurErudavu> b,
                                CefProcessId,
                                CefRefPtr<CefProcessMessage> m) override;
  std::function<bool(CefRefPtr<ZurErudavu>, CefRefPtr<CefProcessMessage>)> on_message;
  CefRefPtr<ZurErudavu> browser;
  bool loaded = false;
  bool failed = false;
  IMPLEMENT_REFCOUNTING(BenchClient);
};

// Opens `url` in a new browser with `client`.
bool OpenBrowser(const std::string& url, CefRefPtr<BenchClient> client);

// A file:// URL of a page written to the temporary folder.
std::string WritePage(const std::string& name, const std::string& html);

}  // namespace kelvo::engine::bench
