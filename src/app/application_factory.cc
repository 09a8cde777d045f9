#include "src/app/application_factory.h"

#include "src/app/cef_client_browser_app.h"

namespace kelvo::app {

CefRefPtr<CefApp> CreateApplication(ProcessKind kind, CefRefPtr<CefCommandLine> /*command_line*/) {
  switch (kind) {
    case ProcessKind::kBrowser:
      return new CCefClientBrowserApp();
    case ProcessKind::kRenderer:
      // The client's renderers are WebKit's web processes: they run the renderer application
      // from the web-process extension in webext/ (src/renderer). A start of this executable
      // as a renderer has nothing to run it in and ends at once, so it gets none.
    case ProcessKind::kOther:
      break;
  }
  return nullptr;
}

}  // namespace kelvo::app
