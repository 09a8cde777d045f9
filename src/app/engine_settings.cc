#include "src/app/engine_settings.h"

namespace kelvo::app {

CefSettings MakeEngineSettings() {
  CefSettings settings;
  // Web processes run confined: they show pages from the network and need no more of the
  // user's files than the engine grants them.
  settings.no_sandbox = 0;
  settings.multi_threaded_message_loop = 1;
  return settings;
}

}  // namespace kelvo::app
