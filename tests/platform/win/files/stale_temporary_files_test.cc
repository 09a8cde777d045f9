// What interrupted whole-file replacements leave behind is removed, and nothing else: not a file a
// writer still holds, not a young one, not what a name only looks like.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/win/files/atomic_file.h"

namespace {

namespace fs = std::filesystem;

class StaleTemporaryFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kelvo-stale-tmp-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  // A file of `root_` last changed `age` seconds ago.
  std::string Make(const std::string& name, int age) {
    const std::string path = root_ + "/" + name;
    std::ofstream(path) << "half";
    Age(path, age);
    return path;
  }
  static void Age(const std::string& path, int age) {
    const timespec when{time(nullptr) - age, 0};
    const timespec times[2] = {when, when};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }
  std::string root_;
};

TEST_F(StaleTemporaryFilesTest, OnlyOldTemporaryFilesNoWriterHoldsAreRemoved) {
  const std::string stale = Make(":tmp-stale1", 3600);
  const std::string young = Make(":tmp-young1", 0);
  const std::string held = Make(":tmp-held01", 3600);
  const std::string record = Make("trumpet", 3600);
  const std::string outside = root_ + "/outside";
  fs::create_directory(outside);
  std::ofstream(outside + "/keep") << "x";
  fs::create_directory_symlink(outside, root_ + "/:tmp-link01");
  fs::create_directory(root_ + "/:tmp-folder");
  Age(root_ + "/:tmp-folder", 3600);
  // A writer in another process holds its file: the lock belongs to its open file.
  const int writer = open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(flock(writer, LOCK_EX), 0);

  EXPECT_EQ(RemoveStaleTemporaryFiles(root_, 60), 1);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(young));
  EXPECT_TRUE(fs::exists(held));
  EXPECT_TRUE(fs::exists(record));
  EXPECT_TRUE(fs::is_symlink(root_ + "/:tmp-link01"));
  EXPECT_TRUE(fs::exists(outside + "/keep"));
  EXPECT_TRUE(fs::is_directory(root_ + "/:tmp-folder"));

  // Once the writer is gone, its file is a leftover like any other.
  close(writer);
  EXPECT_EQ(RemoveStaleTemporaryFiles(root_, 60), 1);
  EXPECT_FALSE(fs::exists(held));
  EXPECT_EQ(RemoveStaleTemporaryFiles(root_ + "/missing", 60), 0);
}

TEST_F(StaleTemporaryFilesTest, ACompletedReplacementLeavesNothingAndIsNotDisturbed) {
  ASSERT_TRUE(ReplaceFileAtomically(root_, "record", "value"));
  EXPECT_EQ(RemoveStaleTemporaryFiles(root_, 0), 0);
  std::ifstream in(root_ + "/record");
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "value");
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
}

}  // namespace
