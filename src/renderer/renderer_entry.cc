// What the web-process extension module hands WebKit's web processes as their application.
#include "src/renderer/cef_client_renderer_app.h"
#include "src/renderer/installed_version.h"

CefRefPtr<CefApp> CefCreateRendererApplication(CefRefPtr<CefCommandLine> command_line) {
  return new CCefClientRendererApp(
      command_line ? kelvo::page::InstalledVersionFromSwitch(*command_line) : std::nullopt);
}
