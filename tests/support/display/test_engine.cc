#include "tests/support/display/test_engine.h"

#include <glib.h>

#include <cstdlib>
#include <filesystem>

#include "platform/engine/cef_app.h"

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
  // A folder with no extension in it: the pages get none of the client's functions.
  settings.web_extension_directory = root_ + "/no-extension";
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

}  // namespace kelvo::test
