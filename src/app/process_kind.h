// Which of its roles a start of the executable plays: the client's browser process (started by
// the user, without the engine's "type" switch) or one of the engine's sub-processes.
#pragma once

#include "platform/engine/cef_command_line.h"

namespace kelvo::app {

enum class ProcessKind {
  kBrowser = 0,   // no "type" switch
  kRenderer = 1,  // "type" is exactly "renderer"
  kOther = 2,     // any other "type" (GPU, utility, ...)
};

// The comparison is exact and case-sensitive: "Renderer" is another sub-process, not a renderer.
ProcessKind GetProcessKind(CefRefPtr<CefCommandLine> command_line);

}  // namespace kelvo::app
