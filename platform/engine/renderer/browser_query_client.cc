#include "platform/engine/renderer/browser_query_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "platform/engine/browser_query.h"
#include "platform/engine/renderer/extension_state.h"

namespace kelvo::engine {

std::optional<std::string> QueryBrowserProcess(const std::string& question) {
  renderer::ExtensionState* state = renderer::ExtensionState::Get();
  CefRefPtr<renderer::V8ContextImpl> context = state ? state->CurrentContext() : nullptr;
  // As for a process message: the asker is the context running now, and one whose document is
  // gone asks nothing.
  if (!context || !context->IsCurrentDocument())
    return std::nullopt;
  return state->browser_query().Ask(context->origin(), question);
}

}  // namespace kelvo::engine

namespace kelvo::engine::renderer {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until `fd` can be read or written, at most until `deadline`.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
      return false;
    pollfd p{fd, events, 0};
    const int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR)
      continue;
    return ready > 0;
  }
}

bool Send(int fd, const void* data, std::size_t size, Clock::time_point deadline) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    if (!WaitFor(fd, POLLOUT, deadline))
      return false;
    const ssize_t n = send(fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
      continue;
    if (n <= 0)
      return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool Receive(int fd, void* data, std::size_t size, Clock::time_point deadline) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    if (!WaitFor(fd, POLLIN, deadline))
      return false;
    const ssize_t n = recv(fd, bytes, size, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
      continue;
    if (n <= 0)
      return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

BrowserQueryClient::~BrowserQueryClient() {
  Drop();
}

void BrowserQueryClient::Drop() {
  if (fd_ >= 0)
    close(fd_);
  fd_ = -1;
}

bool BrowserQueryClient::Connect() {
  if (fd_ >= 0)
    return true;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socket_path_.empty() || socket_path_.size() >= sizeof(address.sun_path))
    return false;
  std::memcpy(address.sun_path, socket_path_.data(), socket_path_.size());
  fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0)
    return false;
  if (connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    Drop();
    return false;
  }
  return true;
}

std::optional<std::string> BrowserQueryClient::Ask(const std::string& origin,
                                                   const std::string& question) {
  if (origin.size() + 1 + question.size() > kMaxBrowserQuerySize || !Connect())
    return std::nullopt;
  const auto deadline = Clock::now() + kBrowserQueryLimit;
  std::string request = origin;
  request.push_back('\0');
  request += question;
  const auto length = static_cast<std::uint32_t>(request.size());
  std::uint32_t reply_length = 0;
  if (!Send(fd_, &length, sizeof(length), deadline) ||
      !Send(fd_, request.data(), request.size(), deadline) ||
      !Receive(fd_, &reply_length, sizeof(reply_length), deadline) || reply_length == 0 ||
      reply_length > kMaxBrowserQuerySize + 1) {
    // A late answer would be taken for the next question's: the connection is made afresh.
    Drop();
    return std::nullopt;
  }
  std::string reply(reply_length, '\0');
  if (!Receive(fd_, reply.data(), reply.size(), deadline)) {
    Drop();
    return std::nullopt;
  }
  std::optional<std::string> answer;
  if (reply[0] == '\1')
    answer = reply.substr(1);
  std::fill(reply.begin(), reply.end(), '\0');
  return answer;
}

}  // namespace kelvo::engine::renderer
