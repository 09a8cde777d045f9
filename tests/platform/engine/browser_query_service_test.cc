// The socket on which web processes ask the browser process and wait: questions are answered in
// order on one connection, malformed or oversized frames end the connection, the socket's folder
// is private, and stopping does not wait for a web process that says nothing.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/engine/browser/browser_query_service.h"
#include "platform/engine/browser_query.h"

namespace kelvo::engine {
namespace {

using namespace std::chrono_literals;

int Connect(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  timeval limit{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void SendFrame(int fd, const std::string& bytes, std::uint32_t length) {
  ASSERT_EQ(send(fd, &length, sizeof(length), MSG_NOSIGNAL), static_cast<ssize_t>(sizeof(length)));
  if (!bytes.empty()) {
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
}

// The reply's bytes (status byte first); nullopt when the connection ended instead.
std::optional<std::string> ReadFrame(int fd) {
  std::uint32_t length = 0;
  if (recv(fd, &length, sizeof(length), MSG_WAITALL) != static_cast<ssize_t>(sizeof(length)))
    return std::nullopt;
  std::string bytes(length, '\0');
  if (length > 0 && recv(fd, bytes.data(), length, MSG_WAITALL) != static_cast<ssize_t>(length))
    return std::nullopt;
  return bytes;
}

std::string Question(const std::string& origin, const std::string& question) {
  return origin + std::string(1, '\0') + question;
}

class BrowserQueryServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetBrowserQueryHandler(
        [](const std::string& question, const std::string& origin) -> std::optional<std::string> {
          if (question == "none")
            return std::nullopt;
          return question + "@" + origin;
        });
    ASSERT_TRUE(service_.Start());
  }
  void TearDown() override {
    service_.Stop();
    SetBrowserQueryHandler(nullptr);
  }
  BrowserQueryService service_;
};

TEST_F(BrowserQueryServiceTest, QuestionsOnOneConnectionAreAnsweredInOrder) {
  const int fd = Connect(service_.socket_path());
  ASSERT_GE(fd, 0);
  const struct {
    std::string origin, question, reply;
  } cases[] = {
      {"https://a.example", "getprimaryaccount",
       std::string(1, '\1') + "getprimaryaccount@https://a.example"},
      {"", "q", std::string(1, '\1') + "q@"},
      {"https://a.example", "none", std::string(1, '\0')},
      {"https://b.example", "", std::string(1, '\1') + "@https://b.example"},
  };
  for (const auto& c : cases) {
    const std::string bytes = Question(c.origin, c.question);
    SendFrame(fd, bytes, static_cast<std::uint32_t>(bytes.size()));
    EXPECT_EQ(ReadFrame(fd), c.reply) << c.question;
  }
  close(fd);
}

TEST_F(BrowserQueryServiceTest, AMalformedOrOversizedFrameEndsItsConnectionOnly) {
  const struct {
    const char* what;
    std::string bytes;
    std::uint32_t length;
  } cases[] = {
      {"no origin separator", "question", 8},
      {"longer than allowed", "", static_cast<std::uint32_t>(kMaxBrowserQuerySize + 1)},
      {"huge", "", 0xFFFFFFFFU},
  };
  for (const auto& c : cases) {
    const int fd = Connect(service_.socket_path());
    ASSERT_GE(fd, 0);
    SendFrame(fd, c.bytes, c.length);
    EXPECT_EQ(ReadFrame(fd), std::nullopt) << c.what;
    close(fd);
  }
  // The service still answers others.
  const int fd = Connect(service_.socket_path());
  const std::string bytes = Question("o", "q");
  SendFrame(fd, bytes, static_cast<std::uint32_t>(bytes.size()));
  EXPECT_EQ(ReadFrame(fd), std::string(1, '\1') + "q@o");
  close(fd);
}

TEST_F(BrowserQueryServiceTest, TheSocketIsPrivateAndGoesWithTheService) {
  struct stat folder {};
  ASSERT_EQ(stat(service_.folder().c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_EQ(folder.st_uid, getuid());

  // A web process that connected and says nothing does not hold the stop up.
  const int idle = Connect(service_.socket_path());
  ASSERT_GE(idle, 0);
  const std::string path = service_.socket_path();
  auto stopped = std::async(std::launch::async, [this] { service_.Stop(); });
  EXPECT_EQ(stopped.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(ReadFrame(idle), std::nullopt);
  close(idle);
  EXPECT_NE(access(path.c_str(), F_OK), 0);
  EXPECT_EQ(Connect(path), -1);
}

}  // namespace
}  // namespace kelvo::engine
