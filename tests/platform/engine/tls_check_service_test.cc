// What a web process may ask the browser side to look at: a host and a port, nothing more.
#include "platform/engine/browser/tls_check_service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

namespace kelvo::engine {
namespace {

TEST(TlsCheckServiceTest, RequestLinesNameOneHostAndPort) {
  const struct {
    std::string line;
    bool ok;
    const char* host;
    int port;
  } kCases[] = {
      {"127.0.0.2 47444", true, "127.0.0.2", 47444},
      {"games.example.com 443", true, "games.example.com", 443},
      {"::1 8443", true, "::1", 8443},
      {"host 65535", true, "host", 65535},
      {"host 1", true, "host", 1},
      {"host 0", false, "", 0},
      {"host 65536", false, "", 0},
      {"host 99999999999", false, "", 0},
      {"host -1", false, "", 0},
      {"host 44a", false, "", 0},
      {"host", false, "", 0},
      {" 443", false, "", 0},
      {"host ", false, "", 0},
      {"two words 443", false, "", 0},
      {"host;rm 443", false, "", 0},
      {"[::1] 443", false, "", 0},
      {"h\xC3\xA9st 443", false, "", 0},
      {std::string(254, 'a') + " 443", false, "", 0},
      {"", false, "", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    std::string host = "unchanged";
    int port = -7;
    EXPECT_EQ(TlsCheckService::ParseRequest(c.line, &host, &port), c.ok);
    if (c.ok) {
      EXPECT_EQ(host, c.host);
      EXPECT_EQ(port, c.port);
    } else {
      EXPECT_EQ(host, "unchanged");
      EXPECT_EQ(port, -7);
    }
  }
}

}  // namespace
}  // namespace kelvo::engine

namespace kelvo::engine {
namespace {

// Folders of services that ended without removing them go at the next start; a running
// service's folder, a young one and anything not made by a service stay.
TEST(TlsCheckServiceTest, StaleFoldersOfEndedRunsAreRemovedRunningOnesKept) {
  const std::string base = g_get_user_runtime_dir();
  const std::string pid = std::to_string(getpid());
  const auto age = [](const std::string& path) {
    const timespec when{time(nullptr) - 3600, 0};
    const timespec times[2] = {when, when};
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
  };
  const std::string stale = base + "/kelvo-tls-stale" + pid;
  ASSERT_TRUE(std::filesystem::create_directories(stale));
  std::ofstream(stale + "/check") << "";
  ASSERT_TRUE(age(stale));
  const std::string young = base + "/kelvo-tls-young" + pid;
  ASSERT_TRUE(std::filesystem::create_directories(young));
  const std::string other = base + "/kelvo-other-" + pid;
  ASSERT_TRUE(std::filesystem::create_directories(other));
  ASSERT_TRUE(age(other));

  TlsCheckService running([](const std::string&, int, std::function<void()> done) { done(); });
  ASSERT_TRUE(running.Start());
  ASSERT_TRUE(age(running.folder()));
  EXPECT_FALSE(std::filesystem::exists(stale)) << "Start removes what ended runs left";

  ASSERT_TRUE(std::filesystem::create_directories(stale));
  ASSERT_TRUE(age(stale));
  EXPECT_GE(TlsCheckService::RemoveStaleFolders(60), 1);
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(running.socket_path()));
  EXPECT_TRUE(std::filesystem::exists(young));
  EXPECT_TRUE(std::filesystem::exists(other));
  std::filesystem::remove_all(young);
  std::filesystem::remove_all(other);
}

}  // namespace
}  // namespace kelvo::engine
