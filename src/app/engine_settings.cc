#include "src/app/engine_settings.h"

#include <string>

#include "platform/win/files/data_protection.h"
#include "src/data/data_directory.h"

namespace kelvo::app {

namespace {

std::string FolderOf(const std::string& file) {
  const auto slash = file.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string() : file.substr(0, slash);
}

// A folder the web processes are given must exist before their first browser is made, or the
// engine leaves it out and the page functions find nothing to read or write there.
void GiveToWebProcesses(CefSettings& settings, const std::string& folder) {
  if (!folder.empty() && EnsureDirectory(folder)) {
    settings.web_process_paths.emplace_back(folder);
  }
}

}  // namespace

CefSettings MakeEngineSettings() {
  CefSettings settings;
  // Web processes run confined: they show pages from the network and need no more of the
  // user's files than the engine grants them.
  settings.no_sandbox = 0;
  settings.multi_threaded_message_loop = 1;
  // What the page functions of the web processes read and write: the data folder (records, the
  // account list, its lock) and the folder of the key file that protects stored passwords.
  GiveToWebProcesses(settings, GetDataDirectory());
  GiveToWebProcesses(settings, FolderOf(DefaultDataProtectionOptions().key_file));
  return settings;
}

}  // namespace kelvo::app
