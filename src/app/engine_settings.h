// The engine settings record the browser process starts the engine with.
#pragma once

#include "platform/engine/cef_types.h"

namespace kelvo::app {

// Everything at its default except the message loop: the engine runs its callbacks queued on the
// main loop, never inside a call of the client. No sub-process path (the engine starts what it
// needs itself), no cache path, log file, locale, user agent or debugging port. The web processes
// keep the engine's sandbox and are given exactly the data folder and the key file's folder
// (both created here when missing).
CefSettings MakeEngineSettings();

}  // namespace kelvo::app
