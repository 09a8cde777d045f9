// A private data folder for each test: a temporary $XDG_DATA_HOME and $XDG_CONFIG_HOME (where the
// password key file lives), no desktop-user variables, no session bus (so protection uses the key
// file), no debugger output. Everything is removed afterwards.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/win/text/code_page.h"
#include "src/data/data_directory.h"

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

}  // namespace kelvo::testing
