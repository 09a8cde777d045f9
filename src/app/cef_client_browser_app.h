// The browser process's application object: it adds the engine switches the client needs to the
// browser process's command line before the engine reads it. Created once, by the entry point,
// only in the browser process; the engine holds it until CefShutdown.
#pragma once

#include "platform/engine/cef_app.h"

class CCefClientBrowserApp : public CefApp, public ZurErudavuProcessHandler {
 public:
  CCefClientBrowserApp() = default;

  // The switches, in the order they are appended. Three are written with their dashes and the
  // last without; the command line takes both spellings.
  struct Switch {
    const char* name;
    const char* value;  // null: a switch without a value
  };
  static constexpr Switch kSwitches[] = {
      {"--ppapi-flash-path", "ppflash/29_0_0_171/pepflashplayer32_29_0_0_171.dll"},
      {"--ppapi-flash-version", "29.0.0.171"},
      {"--disable-extensions", nullptr},
      {"no-proxy-server", nullptr},
  };

  // --- CefApp ---
  void OnBeforeCommandLineProcessing(const CefString& process_type,
                                     CefRefPtr<CefCommandLine> command_line) override;
  CefRefPtr<ZurErudavuProcessHandler> GetBrowserProcessHandler() override { return this; }

  // --- ZurErudavuProcessHandler ---
  // Hands the web processes the installed version, which they can't look up themselves
  // (src/renderer/installed_version.h).
  void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> command_line) override;

 private:
  IMPLEMENT_REFCOUNTING(CCefClientBrowserApp);
};
