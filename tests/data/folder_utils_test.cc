#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/win/system/process_snapshot.h"
#include "platform/win/system/working_set.h"
#include "tests/data/data_test_env.h"

namespace kelvo {
namespace {

using testing::DataFolderTest;
namespace fs = std::filesystem;

class FolderUtilsTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    tree_ = root() + "/tree";
    WriteFile(tree_ + "/a.txt", std::string(100, 'a'));
    WriteFile(tree_ + "/.hidden", std::string(10, 'h'));
    WriteFile(tree_ + "/sub/b.bin", std::string(1000, 'b'));
    WriteFile(tree_ + "/sub/deeper/c", std::string(7, 'c'));
    fs::create_directories(tree_ + "/empty");
    WriteFile(root() + "/outside/keep", std::string(5000, 'k'));
  }
  std::string tree_;
};

TEST_F(FolderUtilsTest, SizeAddsEveryFileBelowTheFolder) {
  EXPECT_EQ(GetDirectorySize(tree_), 1117U);
  EXPECT_EQ(GetDirectorySize(tree_ + "/"), 1117U);
  EXPECT_EQ(GetDirectorySize(root() + "/missing"), 0U);
  EXPECT_EQ(GetDirectorySize(tree_ + "/a.txt"), 0U);  // Not a folder.
}

TEST_F(FolderUtilsTest, SizeAddsWholeSizesOfFilesOfFourGibibytesAndMore) {
  const std::string path = tree_ + "/huge";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  const off_t size = (off_t{5} << 30) + 3;  // Sparse: takes no space.
  ASSERT_EQ(ftruncate(fd, size), 0);
  close(fd);
  EXPECT_EQ(GetDirectorySize(tree_), 1117U + static_cast<std::uint64_t>(size));
}

TEST_F(FolderUtilsTest, LinksAreMeasuredAndRemovedAsThemselves) {
  const std::string outside = root() + "/outside";
  fs::create_directory_symlink(outside, tree_ + "/sub/to_folder");
  fs::create_symlink(outside + "/keep", tree_ + "/to_file");
  // A link's own size is the length of the path it holds.
  EXPECT_EQ(GetDirectorySize(tree_), 1117U + 2 * outside.size() + 5);

  EXPECT_TRUE(DeleteDirectoryTree(tree_));
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree_)));
  EXPECT_EQ(ReadFile(outside + "/keep"), std::string(5000, 'k'));
}

TEST_F(FolderUtilsTest, ALinkGivenAsTheFolderIsNeitherFollowedNorRemoved) {
  const std::string link = root() + "/link";
  fs::create_directory_symlink(root() + "/outside", link);
  EXPECT_EQ(GetDirectorySize(link), 0U);
  EXPECT_FALSE(DeleteDirectoryTree(link));
  EXPECT_FALSE(DeleteDirectoryTree(link + "/"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::exists(root() + "/outside/keep"));
}

TEST_F(FolderUtilsTest, DeleteRemovesTheWholeTreeAndAnswersWhetherTheFolderIsGone) {
  EXPECT_TRUE(DeleteDirectoryTree(tree_));
  EXPECT_FALSE(fs::exists(tree_));
  EXPECT_FALSE(DeleteDirectoryTree(tree_));  // Cannot be listed: nothing to do, false.
  WriteFile(root() + "/plain", "x");
  EXPECT_FALSE(DeleteDirectoryTree(root() + "/plain"));
  EXPECT_TRUE(fs::exists(root() + "/plain"));
}

TEST_F(FolderUtilsTest, SizeAndDeleteOfEmptiedCacheRecords) {
  // The page's clearcache empties cacheData as a whole, cache-side records included.
  ASSERT_TRUE(SaveCacheRecord("trumpet_navigation", "show"));
  ASSERT_TRUE(EnsureDirectory(GetDataDirectory() + "/cacheData/interface"));
  EXPECT_EQ(GetDirectorySize(GetDataDirectory() + "/cacheData"), 4U);
  EXPECT_TRUE(DeleteDirectoryTree(GetDataDirectory() + "/cacheData"));
  EXPECT_EQ(LoadCacheRecord("trumpet_navigation"), "");
  EXPECT_TRUE(SaveCacheRecord("trumpet_navigation", "hide"));  // Re-created on the next write.
}

// An entry that cannot be removed (a folder we may not write to) stops the removal, and its
// folder is not measured. Run in a child that is not root, as root may remove anything.
TEST_F(FolderUtilsTest, AnEntryThatCannotBeRemovedStopsTheRemovalAndAFolderWeCannotListCountsZero) {
  const std::string locked = tree_ + "/sub/deeper";
  const uid_t unprivileged = geteuid() == 0 ? 65534 : geteuid();
  if (geteuid() == 0) {
    for (const auto& entry : fs::recursive_directory_iterator(root())) {
      lchown(entry.path().c_str(), unprivileged, unprivileged);
    }
    chown(root().c_str(), unprivileged, unprivileged);
  }
  ASSERT_EQ(chmod(locked.c_str(), 0500), 0);  // Its file c cannot be removed.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(unprivileged) != 0 || setuid(unprivileged) != 0)) {
      _exit(10);
    }
    if (chmod(locked.c_str(), 0100) != 0 || GetDirectorySize(tree_) != 1110) {
      _exit(11);  // c (7 bytes) sits in a folder that cannot be listed.
    }
    chmod(locked.c_str(), 0500);
    _exit(DeleteDirectoryTree(tree_) ? 12 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(fs::exists(locked + "/c"));
  EXPECT_TRUE(fs::exists(tree_));
  chmod(locked.c_str(), 0700);
}

// TrimAllWorkingSets itself is not run here: it would page out every process of the machine the
// tests share. Its parts are: the process list and the trimming of one process.
TEST(WorkingSets, TheProcessListHoldsThisProcessAndItsParent) {
  std::optional<ProcessSnapshot> snapshot = ProcessSnapshot::Take(TH32CS_SNAPPROCESS);
  ASSERT_TRUE(snapshot);
  bool found = false;
  for (const PROCESSENTRY32W& entry : snapshot->entries()) {
    if (entry.th32ProcessID == static_cast<DWORD>(getpid())) {
      found = true;
      EXPECT_EQ(entry.th32ParentProcessID, static_cast<DWORD>(getppid()));
      EXPECT_GE(entry.cntThreads, 1U);
      EXPECT_NE(entry.szExeFile[0], u'\0');
    }
  }
  EXPECT_TRUE(found);
  EXPECT_FALSE(ProcessSnapshot::Take(0));
}

TEST(WorkingSets, AChildThatEndedIsNotListedEvenBeforeItIsWaitedFor) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    _exit(0);
  }
  // Until waited for, the child stays in /proc as a zombie.
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
  std::optional<ProcessSnapshot> snapshot = ProcessSnapshot::Take(TH32CS_SNAPPROCESS);
  ASSERT_TRUE(snapshot);
  for (const PROCESSENTRY32W& entry : snapshot->entries()) {
    EXPECT_NE(entry.th32ProcessID, static_cast<DWORD>(child));
  }
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
}

TEST(WorkingSets, TrimmingReachesThisProcessAndOnlyExistingOnes) {
  EXPECT_TRUE(TrimProcessWorkingSet(static_cast<DWORD>(getpid())));
  EXPECT_FALSE(TrimProcessWorkingSet(0x7FFFFFF0U));  // No such process.

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    pause();
    _exit(0);
  }
  // A child of ours can be trimmed when we hold the right (root does); otherwise it is refused.
  const bool trimmed = TrimProcessWorkingSet(static_cast<DWORD>(child));
  if (geteuid() == 0) {
    EXPECT_TRUE(trimmed);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

}  // namespace
}  // namespace kelvo
