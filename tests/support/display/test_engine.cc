#include "tests/support/display/test_engine.h"

#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>

#include "platform/engine/cef_app.h"
#include "platform/win/system/process_snapshot.h"

namespace kelvo::test {

TestEngine::TestEngine(const std::string& prefix) {
  gchar* dir = g_dir_make_tmp((prefix + "-XXXXXX").c_str(), nullptr);
  if (dir == nullptr)
    return;
  root_ = dir;
  g_free(dir);
  setenv("XDG_DATA_HOME", (root_ + "/share").c_str(), 1);
  CefSettings settings;
  settings.multi_threaded_message_loop = 1;
  // A folder with no extension in it: the pages get none of the client's functions. It exists,
  // as every folder handed to the sandbox must.
  settings.web_extension_directory = root_ + "/no-extension";
  std::error_code error;
  std::filesystem::create_directories(root_ + "/no-extension", error);
  started_ = CefInitialize(CefMainArgs(), settings, nullptr, nullptr);
}

TestEngine::~TestEngine() {
  if (started_)
    CefShutdown();
  if (!root_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
}

std::set<int> WebProcessesOfThisProgram() {
  std::set<int> pids;
  std::optional<ProcessSnapshot> snapshot = ProcessSnapshot::Take(TH32CS_SNAPPROCESS);
  if (!snapshot)
    return pids;
  std::map<DWORD, DWORD> parents;
  for (const PROCESSENTRY32W& entry : snapshot->entries())
    parents[entry.th32ProcessID] = entry.th32ParentProcessID;
  // In WebKit's sandbox a web process is a grandchild or further down (bubblewrap between).
  const auto ours = [&](DWORD pid) {
    for (int depth = 0; depth < 8 && pid > 1; ++depth) {
      const auto parent = parents.find(pid);
      if (parent == parents.end())
        return false;
      if (parent->second == static_cast<DWORD>(getpid()))
        return true;
      pid = parent->second;
    }
    return false;
  };
  for (const PROCESSENTRY32W& entry : snapshot->entries()) {
    // The kernel keeps the first 15 bytes of the name.
    if (std::u16string_view(entry.szExeFile).starts_with(u"WebKitWebProc") &&
        ours(entry.th32ProcessID)) {
      pids.insert(static_cast<int>(entry.th32ProcessID));
    }
  }
  return pids;
}

}  // namespace kelvo::test
