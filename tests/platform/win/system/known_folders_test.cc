/*
 * Checks where the application data folder is placed and who owns folders created below it. The
 * first test hands ResolveAppDataFolder a made-up user id, environment and user database, so its
 * cases do not depend on the machine. The second goes through SHGetFolderPathA and the real
 * process environment, and the third creates real folders under /tmp as root. The last two set
 * variables of the test process and unset them again, since later tests would otherwise see them.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "platform/win/files/shell_directory.h"
#include "platform/win/system/known_folders.h"

namespace {

// One input and its expected folder; an empty expected means that no folder can be resolved. A
// variable left out of env is unset, which is a different case from one set to an empty string.
struct FolderCase {
  const char* name;
  uid_t euid;
  std::map<std::string, std::string> env;
  std::string expected;
};

// Users known to the fake user database.
std::optional<DesktopUser> FakeUser(uid_t uid) {
  switch (uid) {
    case 0:
      return DesktopUser{0, 0, "/root"};
    case 1000:
      return DesktopUser{1000, 1000, "/home/alice"};
    case 1001:
      // This home ends in a slash, yet the pkexec case expects /home/bob/.local/share, so joining
      // must not double the separator.
      return DesktopUser{1001, 100, "/home/bob/"};
    default:
      return std::nullopt;
  }
}

// For a normal user an absolute XDG_DATA_HOME wins, then HOME, then the account's home. For uid 0
// a usable SUDO_UID or PKEXEC_UID moves the result to that user's home: SUDO_UID 1000 gives
// /home/alice/.local/share even when root's own XDG_DATA_HOME is set. With 1000x, -1, 0 or an
// unknown id the result comes from root's HOME.
TEST(KnownFolders, ApplicationDataFolderFollowsXdgAndTheDesktopUserOfRoot) {
  const FolderCase cases[] = {
      {"user with XDG_DATA_HOME",
       1000,
       {{"XDG_DATA_HOME", "/data/x"}, {"HOME", "/home/alice"}},
       "/data/x"},
      {"user without XDG_DATA_HOME", 1000, {{"HOME", "/home/alice"}}, "/home/alice/.local/share"},
      {"relative XDG_DATA_HOME is ignored",
       1000,
       {{"XDG_DATA_HOME", "rel"}, {"HOME", "/h"}},
       "/h/.local/share"},
      {"empty XDG_DATA_HOME is ignored",
       1000,
       {{"XDG_DATA_HOME", ""}, {"HOME", "/h"}},
       "/h/.local/share"},
      {"no HOME: the account's home", 1000, {}, "/home/alice/.local/share"},
      {"unknown user, no HOME", 4242, {}, ""},
      {"user ignores SUDO_UID",
       1000,
       {{"SUDO_UID", "1001"}, {"HOME", "/home/alice"}},
       "/home/alice/.local/share"},
      {"root for a sudo user",
       0,
       {{"SUDO_UID", "1000"}, {"HOME", "/root"}, {"XDG_DATA_HOME", "/root/.local/share"}},
       "/home/alice/.local/share"},
      {"root for a pkexec user",
       0,
       {{"PKEXEC_UID", "1001"}, {"HOME", "/root"}},
       "/home/bob/.local/share"},
      {"SUDO_UID first",
       0,
       {{"SUDO_UID", "1000"}, {"PKEXEC_UID", "1001"}},
       "/home/alice/.local/share"},
      {"SUDO_UID of root itself", 0, {{"SUDO_UID", "0"}, {"HOME", "/root"}}, "/root/.local/share"},
      {"SUDO_UID not a number",
       0,
       {{"SUDO_UID", "1000x"}, {"HOME", "/root"}},
       "/root/.local/share"},
      {"SUDO_UID negative", 0, {{"SUDO_UID", "-1"}, {"HOME", "/root"}}, "/root/.local/share"},
      {"SUDO_UID of no user", 0, {{"SUDO_UID", "4242"}, {"HOME", "/root"}}, "/root/.local/share"},
      {"plain root", 0, {{"HOME", "/root"}}, "/root/.local/share"},
  };
  for (const FolderCase& c : cases) {
    AppDataEnvironment env;
    env.effective_uid = c.euid;
    env.get_env = [&c](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      return it == c.env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    env.get_user = FakeUser;
    EXPECT_EQ(ResolveAppDataFolder(env), c.expected) << c.name;
  }
}

TEST(KnownFolders, ShGetFolderPathKnowsOnlyTheApplicationDataFolder) {
  char path[MAX_PATH] = "x";
  EXPECT_EQ(SHGetFolderPathA(nullptr, 0x0005, nullptr, SHGFP_TYPE_CURRENT, path), E_INVALIDARG);
  EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, nullptr),
            E_INVALIDARG);
  setenv("XDG_DATA_HOME", "/tmp/appdata", 1);
  EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
  EXPECT_STREQ(path, "/tmp/appdata");
  unsetenv("XDG_DATA_HOME");
}

// Folders made by root for a desktop user belong to that user. Needs root and a second user.
TEST(KnownFolders, FoldersCreatedByRootForADesktopUserBelongToThatUser) {
  std::optional<DesktopUser> nobody = CurrentAppDataEnvironment().get_user(65534);
  // Giving folders to another account needs root, and the expected group comes from this user
  // record, so the test is skipped when either is lacking.
  if (geteuid() != 0 || !nobody) {
    GTEST_SKIP() << "needs root and the user 65534";
  }
  char pattern[] = "/tmp/kelvo-owner-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string root = pattern;
  setenv("SUDO_UID", "65534", 1);
  const int result = SHCreateDirectoryExA(nullptr, (root + "/a/b").c_str(), nullptr);
  // Unset before the checks, because a failing ASSERT leaves the test at once and would keep the
  // variable set.
  unsetenv("SUDO_UID");
  EXPECT_EQ(result, static_cast<int>(ERROR_SUCCESS));
  // The intermediate folder is checked as well as the last one, since the call creates both.
  for (const std::string& folder : {root + "/a", root + "/a/b"}) {
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534U) << folder;
    EXPECT_EQ(st.st_gid, nobody->gid) << folder;
    EXPECT_EQ(st.st_mode & 07777, 0700U) << folder;
  }
  struct stat st {};
  ASSERT_EQ(stat(root.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0U);  // What existed before keeps its owner.
  std::filesystem::remove_all(root);
}

}  // namespace
