#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/files/file_lock.h"
#include "src/data/record_file.h"
#include "tests/data/data_test_env.h"

namespace kelvo {
namespace {

using namespace std::chrono_literals;
using testing::DataFolderTest;

TEST_F(DataFolderTest, RecordValuesRoundTripWithTheStoredLineEnds) {
  struct Case {
    std::string value;
    std::string read_back;
  } cases[] = {
      {"plain", "plain"},
      {"a\nb", "a\r\nb"},                // Line feeds are stored as CR LF and read back raw.
      {"a\r\nb", "a\r\r\nb"},            // As a text-mode write does it.
      {std::string("ab\0cd", 5), "ab"},  // Cut at the first NUL.
      {"", ""},                          // Empty value reads like a missing record.
      {"小号\xF0\x9F\x98\x80", "小号\xF0\x9F\x98\x80"},  // Bytes unchanged.
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(SaveRecord("k", c.value));
    EXPECT_EQ(LoadRecord("k"), c.read_back) << c.value;
    EXPECT_TRUE(SaveCacheRecord("k", c.value));
    EXPECT_EQ(LoadCacheRecord("k"), c.read_back) << c.value;
  }
  EXPECT_EQ(LoadRecord("missing"), "");
}

TEST_F(DataFolderTest, RecordAndCacheRecordLiveInTheirOwnFolders) {
  ASSERT_TRUE(SaveRecord("trumpet_navigation", "record"));
  ASSERT_TRUE(SaveCacheRecord("trumpet_navigation", "hide"));
  EXPECT_EQ(ReadFile(GetDataDirectory() + "/recordData/trumpet_navigation"), "record");
  EXPECT_EQ(ReadFile(GetDataDirectory() + "/cacheData/trumpet_navigation"), "hide");
  EXPECT_EQ(ModeOf(GetDataDirectory() + "/recordData"), 0700U);
  EXPECT_EQ(ModeOf(GetDataDirectory() + "/recordData/trumpet_navigation"), 0600U);
  // Nothing but the record is left behind by the replacement.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator(GetDataDirectory() + "/cacheData")) {
    ++files;
  }
  EXPECT_EQ(files, 1U);
}

// A record is read in as few calls as its size allows; every size must still come back whole,
// around the sizes where the reading changes step, and also when the size the file system reports
// is wrong (files under /proc report 0 and have content).
TEST_F(DataFolderTest, RecordsOfEverySizeReadBackWhole) {
  for (const std::size_t size :
       {0U, 1U, 15U, 16U, 4095U, 4096U, 4097U, 8193U, 65535U, 65536U, 65537U, 131073U, 300000U}) {
    std::string value(size, 'x');
    for (std::size_t i = 0; i < size; i += 97) {
      value[i] = static_cast<char>('a' + i % 26);
    }
    ASSERT_TRUE(SaveRecord("sized", value)) << size;
    EXPECT_EQ(LoadRecord("sized"), value) << size;
    EXPECT_EQ(ReadRecordFile(GetDataDirectory() + "/recordData", "sized", size), value) << size;
    if (size > 0) {  // One byte over the limit is refused, not cut.
      EXPECT_EQ(ReadRecordFile(GetDataDirectory() + "/recordData", "sized", size - 1), std::nullopt)
          << size;
    }
  }
  const std::string cmdline = ReadFile("/proc/self/cmdline");
  ASSERT_FALSE(cmdline.empty());
  EXPECT_EQ(ReadRecordFile("/proc/self", "cmdline", 1 << 20), cmdline);
  // Devices are refused whatever their first read gives: nothing, or more than ever ends.
  for (const char* device : {"null", "zero"}) {
    ReadFailure why = ReadFailure::kNone;
    EXPECT_EQ(ReadRecordFile("/dev", device, std::numeric_limits<std::size_t>::max(), &why),
              std::nullopt)
        << device;
    EXPECT_EQ(why, ReadFailure::kNotRegularFile) << device;
  }
}

// Keys from pages pass through here; plain ASCII takes a shortcut that must give what the full
// conversion gives.
TEST_F(DataFolderTest, Utf8ToAnsiGivesTheNarrowFormInEveryCodePage) {
  struct Case {
    UINT code_page;
    std::string utf8;
    std::string narrow;
  } cases[] = {
      {CP_UTF8, "bench-key", "bench-key"},
      {CP_UTF8, "", ""},
      {CP_UTF8, std::string("a\0b", 3), std::string("a\0b", 3)},
      {CP_UTF8, "键\xF0\x9F\x98\x80", "键\xF0\x9F\x98\x80"},
      {CP_UTF8,
       "a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},                                              // An invalid byte is replaced.
      {CP_UTF8, "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // So is an overlong '/'.
      {936, "bench-key", "bench-key"},
      {936, "游戏", "\xD3\xCE\xCF\xB7"},
      {1252, "caf\xC3\xA9", "caf\xE9"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(SetAnsiCodePage(c.code_page));
    EXPECT_EQ(Utf8ToAnsi(c.utf8), c.narrow) << c.code_page << " " << c.utf8;
  }
}

TEST_F(DataFolderTest, KeysThatAreNotASingleFileNameAreRefused) {
  WriteFile(root() + "/share/outside", "secret");
  for (const std::string& key : std::vector<std::string>{
           "", ".", "..", "a/b", "a\\b", "a:b", "../outside", "../../share/outside", "a?b", "a*b",
           "a|b", "a\"b", "<a>", std::string("a\0b", 3), "a\nb"}) {
    EXPECT_FALSE(SaveRecord(key, "value")) << key;
    EXPECT_EQ(LoadRecord(key), "") << key;
    EXPECT_FALSE(SaveCacheRecord(key, "value")) << key;
    EXPECT_EQ(LoadCacheRecord(key), "") << key;
  }
  EXPECT_EQ(ReadFile(root() + "/share/outside"), "secret");
  // Keys that merely look odd are single names and work.
  for (const std::string key : {"...", ".hidden", "a b", "键", "a.b.c"}) {
    EXPECT_TRUE(SaveRecord(key, "v")) << key;
    EXPECT_EQ(LoadRecord(key), "v") << key;
  }
}

TEST_F(DataFolderTest, KeyWithoutANarrowFormBecomesTheDefaultCharacterAndIsRefused) {
  ASSERT_TRUE(SetAnsiCodePage(936));
  const std::string key = Utf8ToAnsi("游戏\xF0\x9F\x98\x80");  // The emoji has no GBK form.
  EXPECT_EQ(key, "\xD3\xCE\xCF\xB7?");
  EXPECT_FALSE(SaveRecord(key, "v"));
  EXPECT_TRUE(SaveRecord(Utf8ToAnsi("游戏"), "v"));
}

TEST_F(DataFolderTest, AFileInTheWayOfTheRecordFolderFailsTheWrite) {
  WriteFile(GetDataDirectory() + "/recordData", "not a folder");
  EXPECT_FALSE(SaveRecord("k", "v"));
  EXPECT_EQ(LoadRecord("k"), "");
}

TEST_F(DataFolderTest, AReaderNeverSeesAPartlyWrittenRecord) {
  const std::string a(1 << 20, 'a');
  const std::string b(1 << 20, 'b');
  ASSERT_TRUE(SaveRecord("big", a));
  std::atomic<bool> done{false};
  // A failure below must end the test, not the test program: the writer is joined on every way
  // out of the scope.
  const std::jthread writer([&] {
    for (int i = 0; i < 30; ++i) {
      SaveRecord("big", i % 2 == 0 ? b : a);
    }
    done = true;
  });
  int reads = 0;
  while (!done || reads == 0) {
    const std::string value = LoadRecord("big");
    ASSERT_TRUE(value == a || value == b) << "read " << value.size() << " bytes";
    ++reads;
  }
}

TEST_F(DataFolderTest, APipeInPlaceOfARecordIsNeverWaitedOn) {
  ASSERT_TRUE(EnsureDirectory(GetDataDirectory() + "/recordData"));
  ASSERT_TRUE(EnsureDirectory(GetDataDirectory() + "/cacheData"));
  for (const std::string folder : {"/recordData/", "/cacheData/"}) {
    ASSERT_EQ(mkfifo((GetDataDirectory() + folder + "pipe").c_str(), 0600), 0);
  }
  EXPECT_EQ(
      testing::ReadWithoutWaitingOnPipe(RecordPath("pipe"), [] { return LoadRecord("pipe"); }), "");
  EXPECT_EQ(testing::ReadWithoutWaitingOnPipe(GetDataDirectory() + "/cacheData/pipe",
                                              [] { return LoadCacheRecord("pipe"); }),
            "");
  // A write replaces it with a record.
  EXPECT_TRUE(SaveRecord("pipe", "v"));
  EXPECT_EQ(LoadRecord("pipe"), "v");
}

TEST_F(DataFolderTest, WritingTheTrumpetRecordWaitsForTheStoreLock) {
  ASSERT_TRUE(EnsureDirectory(GetDataDirectory() + "/recordData"));
  auto lock = std::make_unique<FileLock>(TrumpetLockPath());
  ASSERT_TRUE(lock->held());
  auto write = std::async(std::launch::async, [] { return SaveRecord("trumpet", "[]"); });
  EXPECT_EQ(write.wait_for(300ms), std::future_status::timeout);
  // Other keys are not held up.
  EXPECT_TRUE(SaveRecord("other", "x"));
  lock.reset();
  EXPECT_TRUE(write.get());
  EXPECT_EQ(LoadRecord("trumpet"), "[]");
}

// Debugger output names the key, never the value.
TEST_F(DataFolderTest, DebuggerOutputShowsTheKeyButNotTheValue) {
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  const int saved = dup(STDERR_FILENO);
  dup2(pipe_fds[1], STDERR_FILENO);
  setenv("KELVO_DEBUG", "1", 1);
  SaveRecord("login", "hunter2");
  LoadRecord("login");
  unsetenv("KELVO_DEBUG");
  SaveRecord("quiet", "hunter2");
  dup2(saved, STDERR_FILENO);
  close(saved);
  close(pipe_fds[1]);
  std::string output;
  char buffer[256];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof(buffer))) > 0;) {
    output.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipe_fds[0]);
  EXPECT_EQ(output, "保存数据 login\n读取数据 login\n");
}

TEST_F(DataFolderTest, TheStartRemovesWhatInterruptedWritesLeftInBothFolders) {
  ASSERT_TRUE(SaveRecord("kept", "value"));
  ASSERT_TRUE(SaveCacheRecord("trumpet_navigation", "show"));
  const std::string records = GetDataDirectory() + "/recordData";
  const std::string cache = GetDataDirectory() + "/cacheData";
  for (const std::string& path : {records + "/:tmp-abc123", cache + "/:tmp-def456"}) {
    WriteFile(path, "half a list");
    const timespec when{time(nullptr) - 3600, 0};
    const timespec times[2] = {when, when};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  WriteFile(records + "/:tmp-now999", "being written");  // too young to be anybody's leftover

  RemoveInterruptedRecordWrites();
  EXPECT_FALSE(std::filesystem::exists(records + "/:tmp-abc123"));
  EXPECT_FALSE(std::filesystem::exists(cache + "/:tmp-def456"));
  EXPECT_TRUE(std::filesystem::exists(records + "/:tmp-now999"));
  EXPECT_EQ(LoadRecord("kept"), "value");
  EXPECT_EQ(LoadCacheRecord("trumpet_navigation"), "show");
}

}  // namespace
}  // namespace kelvo
