#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "build_settings.h"
#include "platform/win/system/known_folders.h"
#include "tests/data/data_test_env.h"

namespace kelvo {
namespace {

using testing::DataFolderTest;

TEST_F(DataFolderTest, DataDirectoryIsTheUnscrambledNameBelowXdgDataHome) {
  EXPECT_EQ(GetAppDataPath(), root() + "/share");
  std::string name;
  for (std::size_t i = 1; i <= settings::kDataFolderNameLength; ++i) {
    name.push_back(static_cast<char>(settings::kScrambledDataFolderName[i] ^
                                     settings::kScrambledDataFolderName[0]));
  }
  EXPECT_EQ(GetDataDirectory(), root() + "/share/" + name);
  // Recomputed on every call, nothing cached.
  setenv("XDG_DATA_HOME", (root() + "/other").c_str(), 1);
  EXPECT_EQ(GetDataDirectory(), root() + "/other/" + name);
}

TEST_F(DataFolderTest, EnsureDirectoryCreatesPrivateFoldersWithTheirParents) {
  const std::string deep = GetDataDirectory() + "/cacheData/17";
  ASSERT_TRUE(EnsureDirectory(deep));
  for (const std::string& folder :
       {root() + "/share", GetDataDirectory(), GetDataDirectory() + "/cacheData", deep}) {
    EXPECT_EQ(ModeOf(folder), 0700U) << folder;
  }
  EXPECT_TRUE(EnsureDirectory(deep));        // Already there.
  EXPECT_TRUE(EnsureDirectory(deep + "/"));  // Trailing separator.
}

TEST_F(DataFolderTest, EnsureDirectoryFailsWhereNoFolderCanBe) {
  WriteFile(root() + "/file", "x");
  EXPECT_FALSE(EnsureDirectory(root() + "/file"));
  EXPECT_FALSE(EnsureDirectory(root() + "/file/below"));
  EXPECT_FALSE(EnsureDirectory(""));
  EXPECT_FALSE(EnsureDirectory("relative/path"));
}

TEST_F(DataFolderTest, UnknownApplicationDataFolderGivesEmptyPath) {
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", "", 1);
  // Falls back to the account's home from the user database, which exists for the test's user.
  EXPECT_FALSE(GetAppDataPath().empty());
  setenv("XDG_DATA_HOME", std::string(MAX_PATH, 'x').insert(0, "/").c_str(), 1);
  EXPECT_EQ(GetAppDataPath(), "");  // Longer than the folder buffer: unknown, never cut.
}

// Started as root on behalf of a desktop user, the client works on that user's data.
TEST_F(DataFolderTest, RootWorkingForADesktopUserUsesThatUsersFolder) {
  std::optional<DesktopUser> user = CurrentAppDataEnvironment().get_user(65534);
  if (geteuid() != 0 || !user || user->home.empty() || user->home.front() != '/') {
    GTEST_SKIP() << "needs root and the user 65534 with a home";
  }
  setenv("SUDO_UID", "65534", 1);
  const std::string path = GetAppDataPath();
  unsetenv("SUDO_UID");
  EXPECT_EQ(path, (user->home.back() == '/' ? user->home : user->home + "/") + ".local/share");
  EXPECT_EQ(GetAppDataPath(), root() + "/share");
}

}  // namespace
}  // namespace kelvo
