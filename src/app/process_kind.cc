/*
 * Derives the role from the "type" switch alone; a null command line counts as the browser
 * process.
 */
#include "src/app/process_kind.h"

namespace kelvo::app {

ProcessKind GetProcessKind(CefRefPtr<CefCommandLine> command_line) {
  if (!command_line || !command_line->HasSwitch("type"))
    return ProcessKind::kBrowser;
  if (command_line->GetSwitchValue("type").ToString() == "renderer")
    return ProcessKind::kRenderer;
  return ProcessKind::kOther;
}

}  // namespace kelvo::app
