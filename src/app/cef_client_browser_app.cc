/*
 * Adds switches to command lines at two moments: the fixed table before the engine reads its own
 * line, and the installed version before a child process starts.
 */
#include "src/app/cef_client_browser_app.h"

#include "src/renderer/installed_version.h"

void CCefClientBrowserApp::OnBeforeCommandLineProcessing(const CefString& /*process_type*/,
                                                         CefRefPtr<CefCommandLine> command_line) {
  if (!command_line)
    return;
  for (const Switch& item : kSwitches) {
    // A null value picks the bare form, as for --disable-extensions.
    if (item.value != nullptr)
      command_line->AppendSwitchWithValue(item.name, item.value);
    else
      command_line->AppendSwitch(item.name);
  }
}

void CCefClientBrowserApp::OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> command_line) {
  if (command_line) {
    command_line->AppendSwitchWithValue(kelvo::page::kInstalledVersionSwitch,
                                        kelvo::page::InstalledVersionFromRegistry());
  }
}
