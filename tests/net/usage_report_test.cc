#include "src/net/usage_report.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "tests/net/net_test_bed.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;
using testing::NetTestBed;

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(InstallIdTest, FirstLineOfTheIdentityFile) {
  const struct {
    const char* name;
    std::string content;
    std::string id;
  } cases[] = {
      {"line feed kept", "abc\n", "abc\n"},
      {"no line feed", "abc", "abc"},
      {"windows line end", "abc\r\n", "abc\n"},
      {"only the first line", "abc\ndef\n", "abc\n"},
      {"at most 259 bytes", std::string(300, 'x'), std::string(259, 'x')},
      {"ends at a zero byte", std::string("ab\0cd\n", 6), "ab"},
      {"empty file", "", ""},
  };
  const std::string folder = NetTestBed::Get().MakeScratchFolder();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(folder + "/" + kInstallIdFileName, c.content);
    EXPECT_EQ(ReadInstallId(folder), c.id);
  }
  fs::remove(folder + "/" + kInstallIdFileName);
  EXPECT_EQ(ReadInstallId(folder), "");
  // No folder known: nothing is read, not even from the file system's root.
  EXPECT_EQ(ReadInstallId(std::string()), "");
}

// Only a regular file is read, and nothing waits for it: a pipe or a folder under the identity's
// name reads as no identity at once. A reader stuck on the pipe is freed by opening it for
// writing, so that a failure here fails the test instead of hanging it.
TEST(InstallIdTest, APipeOrFolderInPlaceOfTheIdentityFileReadsAsEmptyAtOnce) {
  const std::string folder = NetTestBed::Get().MakeScratchFolder();
  const std::string path = folder + "/" + kInstallIdFileName;
  for (const bool pipe : {true, false}) {
    SCOPED_TRACE(pipe ? "pipe" : "folder");
    fs::remove_all(path);
    ASSERT_EQ(pipe ? mkfifo(path.c_str(), 0600) : mkdir(path.c_str(), 0700), 0);
    auto id = std::async(std::launch::async, [&] { return ReadInstallId(folder); });
    if (id.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
      ADD_FAILURE() << "the reader waits on the identity file";
      const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer >= 0) {
        close(writer);
      }
    }
    EXPECT_EQ(id.get(), "");
  }
  fs::remove_all(path);
}

TEST(ReportBodyTest, CompactJsonWithEscapes) {
  const struct {
    std::string id;
    std::string body;
  } cases[] = {
      {"abc", R"({"uuid":"abc"})"},
      {"abc\n", R"({"uuid":"abc\n"})"},
      {"", R"({"uuid":""})"},
      {"a\"b\\c", R"({"uuid":"a\"b\\c"})"},
      {"\xE5\xAE\x89\xE8\xA3\x85", "{\"uuid\":\"\xE5\xAE\x89\xE8\xA3\x85\"}"},
      // Not UTF-8: a defined document instead of an exception.
      {"a\xFF"
       "b",
       "{\"uuid\":\"a\xEF\xBF\xBD"
       "b\"}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BuildReportBody(c.id), c.body) << c.id;
  }
}

class UsageReportTest : public ::testing::Test {
 protected:
  void SetUp() override { server().ClearRequests(); }
  void TearDown() override { fs::remove(IdentityFile()); }
  static testing::TlsTestServer& server() { return NetTestBed::Get().server(); }
  static std::string IdentityFile() {
    return NetTestBed::Get().app_data() + "/" + kInstallIdFileName;
  }
};

TEST_F(UsageReportTest, ReportsCarryTheIdentityFromTheAppDataFolder) {
  const struct {
    const char* name;
    const char* identity;  // null: no identity file
    const char* path;
    std::string body;
  } cases[] = {
      {"with line feed", "abc\n", kStartReportPath, R"({"uuid":"abc\n"})"},
      {"without line feed", "abc", kCloseReportPath, R"({"uuid":"abc"})"},
      {"no identity file", nullptr, kStartReportPath, R"({"uuid":""})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server().ClearRequests();
    fs::remove(IdentityFile());
    if (c.identity != nullptr) {
      WriteFile(IdentityFile(), c.identity);
    }
    EXPECT_TRUE(SendUsageReport(server().Host(), c.path));
    const auto requests = server().Requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, c.path);
    EXPECT_EQ(requests[0].body, c.body);
    EXPECT_EQ(*requests[0].FindHeader("Content-Type"), "application/x-www-form-urlencoded");
  }
  // The client only reads the identity file.
  EXPECT_FALSE(fs::exists(IdentityFile()));
}

TEST_F(UsageReportTest, ServerThatNeverAnswersIsGivenUpWithinTheLimit) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(SendUsageReport(server().Host(), "/silent"));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_LT(elapsed, kReportTimeLimits.total + std::chrono::seconds(3));
  // It was the server's silence that ended the report, not an early failure.
  EXPECT_GE(elapsed, kReportTimeLimits.total - std::chrono::seconds(1));
  EXPECT_EQ(server().Requests().size(), 1U);
}

}  // namespace
}  // namespace kelvo
