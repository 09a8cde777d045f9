// RereadWholeFile keeps descriptors of the files it read; every read must still give what the path
// names at that moment, as a fresh open would.
#include "platform/win/files/reread_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kAny = std::numeric_limits<std::size_t>::max();

class RereadFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kelvo-reread-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string Path(const std::string& name) const { return (root_ / name).string(); }
  static void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  }
  // Replaces the file the way the client's writers do: a new file renamed over the old one.
  static void Replace(const std::string& path, const std::string& text) {
    Write(path + ".new", text);
    fs::rename(path + ".new", path);
  }
  static int OpenDescriptors() {
    return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
  }
  // Descriptors this process holds on files that were removed.
  static int DescriptorsOfRemovedFiles() {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
      std::error_code error;
      if (fs::read_symlink(entry, error).string().ends_with(" (deleted)")) {
        ++count;
      }
    }
    return count;
  }

  fs::path root_;
};

TEST_F(RereadFileTest, EveryReadGivesWhatThePathNamesNow) {
  const std::string path = Path("record");
  Write(path, "first");
  EXPECT_EQ(RereadWholeFile(path, kAny), "first");
  EXPECT_EQ(RereadWholeFile(path, kAny), "first");

  // Rewritten in place, shorter and longer.
  Write(path, "2nd");
  EXPECT_EQ(RereadWholeFile(path, kAny), "2nd");
  Write(path, "the third, longer");
  EXPECT_EQ(RereadWholeFile(path, kAny), "the third, longer");

  // Replaced by another file.
  Replace(path, "fourth");
  EXPECT_EQ(RereadWholeFile(path, kAny), "fourth");

  // Removed, then put back.
  fs::remove(path);
  ReadFailure why = ReadFailure::kNone;
  EXPECT_EQ(RereadWholeFile(path, kAny, &why), std::nullopt);
  EXPECT_EQ(why, ReadFailure::kMissing);
  Write(path, "fifth");
  EXPECT_EQ(RereadWholeFile(path, kAny), "fifth");

  // Its folder moved away and another put in its place.
  fs::create_directory(Path("folder"));
  const std::string inner = Path("folder/record");
  Write(inner, "old folder");
  EXPECT_EQ(RereadWholeFile(inner, kAny), "old folder");
  fs::rename(Path("folder"), Path("moved"));
  fs::create_directory(Path("folder"));
  Write(inner, "new folder");
  EXPECT_EQ(RereadWholeFile(inner, kAny), "new folder");

  // Grown past one read, then empty.
  const std::string large(70000, 'x');
  Write(path, large);
  EXPECT_EQ(RereadWholeFile(path, kAny), large);
  Write(path, "");
  EXPECT_EQ(RereadWholeFile(path, kAny), "");

  // The size limit holds whichever way the file is read.
  Write(path, "12345");
  EXPECT_EQ(RereadWholeFile(path, 5), "12345");
  EXPECT_EQ(RereadWholeFile(path, 4, &why), std::nullopt);
  EXPECT_EQ(why, ReadFailure::kTooLarge);

  // Replaced by a pipe: refused at once, never waited on.
  fs::remove(path);
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  EXPECT_EQ(RereadWholeFile(path, kAny, &why), std::nullopt);
  EXPECT_EQ(why, ReadFailure::kNotRegularFile);
}

TEST_F(RereadFileTest, OnlyAFewDescriptorsAreKeptAndNoneOfARemovedFile) {
  const int before = OpenDescriptors();
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 50; ++i) {
      const std::string path = Path("file" + std::to_string(i));
      Write(path, "value " + std::to_string(i));
      EXPECT_EQ(RereadWholeFile(path, kAny), "value " + std::to_string(i));
    }
  }
  EXPECT_LE(OpenDescriptors() - before, 8);

  // A removed file is let go when its path is read again, not held until the process ends.
  const std::string path = Path("file49");
  fs::remove(path);
  EXPECT_EQ(DescriptorsOfRemovedFiles(), 1);
  EXPECT_EQ(RereadWholeFile(path, kAny), std::nullopt);
  EXPECT_EQ(DescriptorsOfRemovedFiles(), 0);
}

TEST_F(RereadFileTest, ReadersInManyThreadsSeeOnlyWholeVersions) {
  std::vector<std::string> paths;
  for (int i = 0; i < 12; ++i) {
    paths.push_back(Path("shared" + std::to_string(i)));
    Write(paths.back(), std::string(100, 'a'));
  }
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      while (!done) {
        for (const std::string& path : paths) {
          const std::optional<std::string> text = RereadWholeFile(path, kAny);
          if (!text || text->size() != 100 ||
              text->find_first_not_of(text->front()) != std::string::npos) {
            ++torn;
          }
        }
      }
    });
  }
  for (int version = 0; version < 300; ++version) {
    Replace(paths[version % paths.size()], std::string(100, static_cast<char>('b' + version % 20)));
  }
  done = true;
  for (std::thread& reader : readers) {
    reader.join();
  }
  EXPECT_EQ(torn, 0);
}

}  // namespace
