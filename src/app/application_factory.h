// The application object each kind of process hands to the engine.
#pragma once

#include "platform/engine/cef_app.h"
#include "src/app/process_kind.h"

namespace kelvo::app {

// The browser process gets a CCefClientBrowserApp; every sub-process start of the executable gets
// none (the renderer application runs in the web-process extension, where WebKit's renderers are).
CefRefPtr<CefApp> CreateApplication(ProcessKind kind, CefRefPtr<CefCommandLine> command_line);

}  // namespace kelvo::app
