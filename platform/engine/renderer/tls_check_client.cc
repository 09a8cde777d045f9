#include "platform/engine/renderer/tls_check_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/engine/origin.h"

namespace kelvo::engine::renderer {
namespace {

// Longer than the browser side's own limit on reaching a host, so its answer normally comes; an
// unreachable browser process holds a page no longer than this.
constexpr auto kAnswerLimit = std::chrono::milliseconds(7000);

}  // namespace

TlsCheckClient::TlsCheckClient(std::string socket_path, std::set<std::string> confirmed)
    : socket_path_(std::move(socket_path)), asked_(std::move(confirmed)) {}

TlsCheckClient::~TlsCheckClient() {
  if (fd_ >= 0)
    close(fd_);
}

void TlsCheckClient::BeforeRequest(const char* uri) {
  if (socket_path_.empty())
    return;
  const Origin origin = Origin::FromUrl(uri);
  if (origin.scheme() != "https")
    return;
  std::string host = origin.host();
  if (host.starts_with('['))
    host = host.substr(1, host.size() - 2);
  std::string line = host + " " + std::to_string(origin.port());
  // Asked once per host, answered or not: a host the browser could not reach does not hold every
  // later request too.
  if (!asked_.insert(line).second)
    return;
  line += '\n';
  if (!Ask(line)) {
    // A broken connection is made afresh for the next host.
    if (fd_ >= 0)
      close(fd_);
    fd_ = -1;
  }
}

bool TlsCheckClient::Ask(const std::string& line) {
  if (fd_ < 0) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socket_path_.size() >= sizeof(address.sun_path))
      return false;
    std::memcpy(address.sun_path, socket_path_.data(), socket_path_.size());
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
      return false;
    if (connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
      return false;
  }
  if (send(fd_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size()))
    return false;
  // The answer is "ok\n"; anything else, silence or a closed socket ends the wait.
  const auto deadline = std::chrono::steady_clock::now() + kAnswerLimit;
  std::string answer;
  while (answer.size() < 3) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return false;
    pollfd p{fd_, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0)
      return false;
    char buffer[3];
    const ssize_t n = recv(fd_, buffer, sizeof(buffer) - answer.size(), 0);
    if (n <= 0)
      return false;
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  return answer == "ok\n";
}

}  // namespace kelvo::engine::renderer
