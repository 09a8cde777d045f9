// A private data folder for each test: a temporary $XDG_DATA_HOME and $XDG_CONFIG_HOME (where the
// password key file lives), no desktop-user variables, no session bus (so protection uses the key
// file), no debugger output. Everything is removed afterwards.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/win/text/code_page.h"
#include "src/data/data_directory.h"
#include "tests/support/permissions/scoped_no_permission_override.h"

namespace kelvo::testing {

class DataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kelvo-data-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    setenv("XDG_DATA_HOME", (root_ + "/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    setenv("HOME", root_.c_str(), 1);
    for (const char* name : {"SUDO_UID", "PKEXEC_UID", "DBUS_SESSION_BUS_ADDRESS", "KELVO_DEBUG"}) {
      unsetenv(name);
    }
    setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
    SetAnsiCodePage(CP_UTF8);
  }

  void TearDown() override {
    SetAnsiCodePage(CP_UTF8);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  const std::string& root() const { return root_; }
  std::string RecordPath(const std::string& key) const {
    return GetDataDirectory() + "/recordData/" + key;
  }

  static std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }
  static void WriteFile(const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  }
  static mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }

 private:
  std::string root_;
};

// Runs `read`, which may open the pipe at `path` for reading. A reader that waits on the pipe is
// freed by opening it for writing, so that a reader that blocks fails the test instead of hanging
// it.
template <typename Read>
auto ReadWithoutWaitingOnPipe(const std::string& path, Read read) {
  auto result = std::async(std::launch::async, read);
  for (int i = 0; i < 20 && result.wait_for(std::chrono::seconds(1)) != std::future_status::ready;
       ++i) {
    ADD_FAILURE() << "the reader waits on the pipe " << path;
    const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) {
      close(writer);
    }
  }
  return result.get();
}

// For the length of a scope, the process can open only `spare` more descriptors (none when 0; no
// limit when negative). The limit bounds descriptor numbers, so it is set just above the lowest
// free one.
class ScopedDescriptorLimit {
 public:
  explicit ScopedDescriptorLimit(int spare) {
    if (spare < 0 || getrlimit(RLIMIT_NOFILE, &saved_) != 0) {
      return;
    }
    const int lowest_free = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (lowest_free < 0) {
      return;
    }
    close(lowest_free);
    struct rlimit limited = saved_;
    limited.rlim_cur = static_cast<rlim_t>(lowest_free + spare);
    active_ = setrlimit(RLIMIT_NOFILE, &limited) == 0;
  }
  ~ScopedDescriptorLimit() {
    if (active_) {
      setrlimit(RLIMIT_NOFILE, &saved_);
    }
  }
  ScopedDescriptorLimit(const ScopedDescriptorLimit&) = delete;
  ScopedDescriptorLimit& operator=(const ScopedDescriptorLimit&) = delete;

 private:
  struct rlimit saved_ {};
  bool active_ = false;
};

}  // namespace kelvo::testing
