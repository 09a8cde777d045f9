/*
 * Answers questions from web processes over a Unix socket, using one handler shared by the whole
 * process. Start makes a private folder, the listening socket and a stop pipe, then runs Accept on
 * its own thread; Accept gives each connection a thread running Serve, which loops over question
 * and answer until the peer hangs up or breaks the framing. The connection and thread lists and
 * the stopping flag are shared under mutex_, while the handler has its own mutex, and the two are
 * never held together.
 */
#include "platform/engine/browser/browser_query_service.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/engine/browser_query.h"

namespace kelvo::engine {

namespace {

std::mutex& HandlerMutex() {
  static std::mutex mutex;
  return mutex;
}
BrowserQueryHandler& Handler() {
  static BrowserQueryHandler handler;
  return handler;
}

// A stream socket may deliver a frame in pieces, so this loops until size bytes are in. End of
// stream counts as failure, even halfway; a size of 0 succeeds without touching the socket.
bool ReadAll(int fd, void* data, std::size_t size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = recv(fd, bytes, size, 0);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
    // would end the process.
    const ssize_t n = send(fd, bytes, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool SameUser(int fd) {
  ucred peer{};
  socklen_t length = sizeof(peer);
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == getuid();
}

}  // namespace

// Servers copy the handler for each question, so a replaced one may still be running after this
// returns. With an empty handler, questions get status 0.
void SetBrowserQueryHandler(BrowserQueryHandler handler) {
  std::lock_guard<std::mutex> hold(HandlerMutex());
  Handler() = std::move(handler);
}

BrowserQueryService::~BrowserQueryService() {
  Stop();
}

bool BrowserQueryService::Start() {
  if (listener_ >= 0)
    return true;
  std::string pattern = std::string(g_get_tmp_dir()) + "/kelvo-query-XXXXXX";
  if (g_mkdtemp_full(pattern.data(), 0700) == nullptr)
    return false;
  const std::string path = pattern + "/socket";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The path must leave room for its terminating NUL. The pipe is made last, so no earlier failure
  // leaves one open.
  if (path.size() >= sizeof(address.sun_path) || fd < 0 || pipe2(stop_pipe_, O_CLOEXEC) != 0) {
    if (fd >= 0)
      close(fd);
    g_rmdir(pattern.c_str());
    return false;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(fd, 16) != 0) {
    close(fd);
    g_unlink(path.c_str());
    g_rmdir(pattern.c_str());
    return false;
  }
  listener_ = fd;
  folder_ = pattern;
  socket_path_ = path;
  acceptor_ = std::thread([this] { Accept(); });
  return true;
}

void BrowserQueryService::Stop() {
  if (listener_ < 0)
    return;
  std::vector<std::thread> servers;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stopping_ = true;
    // Wakes every server waiting for its web process's next question.
    for (const int peer : peers_)
      shutdown(peer, SHUT_RDWR);
    servers.swap(servers_);
  }
  const char wake = 1;
  (void)!write(stop_pipe_[1], &wake, 1);
  if (acceptor_.joinable())
    acceptor_.join();
  // A server the acceptor started after the swap above is in servers_ now.
  {
    std::lock_guard<std::mutex> hold(mutex_);
    for (std::thread& server : servers_)
      servers.push_back(std::move(server));
    servers_.clear();
  }
  for (std::thread& server : servers)
    server.join();
  close(listener_);
  listener_ = -1;
  close(stop_pipe_[0]);
  close(stop_pipe_[1]);
  stop_pipe_[0] = stop_pipe_[1] = -1;
  g_unlink(socket_path_.c_str());
  g_rmdir(folder_.c_str());
  socket_path_.clear();
  folder_.clear();
}

void BrowserQueryService::Accept() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    const int ready = poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR)
      continue;
    // The stop pipe is looked at before the listener, so a stop wins over a connection that is
    // already waiting.
    if (ready < 0 || (fds[1].revents & POLLIN) != 0)
      return;
    const int peer = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0)
      continue;
    if (!SameUser(peer)) {
      close(peer);
      continue;
    }
    // One lock covers the check and both insertions: either Stop finds this peer in the list and
    // shuts it down, or the flag is seen here and no server starts.
    std::lock_guard<std::mutex> hold(mutex_);
    if (stopping_) {
      close(peer);
      return;
    }
    peers_.push_back(peer);
    servers_.emplace_back([this, peer] { Serve(peer); });
  }
}

void BrowserQueryService::Serve(int fd) {
  for (;;) {
    std::uint32_t length = 0;
    if (!ReadAll(fd, &length, sizeof(length)) || length > kMaxBrowserQuerySize)
      break;
    std::string request(length, '\0');
    if (!ReadAll(fd, request.data(), request.size()))
      break;
    const std::size_t split = request.find('\0');
    if (split == std::string::npos)
      break;
    BrowserQueryHandler handler;
    {
      std::lock_guard<std::mutex> hold(HandlerMutex());
      handler = Handler();
    }
    std::string reply(1, '\0');
    if (handler) {
      if (std::optional<std::string> answer =
              handler(request.substr(split + 1), request.substr(0, split))) {
        if (answer->size() <= kMaxBrowserQuerySize) {
          reply[0] = '\1';
          reply += *answer;
        }
        std::fill(answer->begin(), answer->end(), '\0');
      }
    }
    std::fill(request.begin(), request.end(), '\0');
    const auto reply_length = static_cast<std::uint32_t>(reply.size());
    const bool sent = WriteAll(fd, &reply_length, sizeof(reply_length)) &&
                      WriteAll(fd, reply.data(), reply.size());
    // The answer may hold a password: it does not stay in freed memory.
    std::fill(reply.begin(), reply.end(), '\0');
    if (!sent)
      break;
  }
  // Removing and closing under one lock keeps Stop from shutting down a descriptor number that has
  // since been reused.
  std::lock_guard<std::mutex> hold(mutex_);
  peers_.erase(std::remove(peers_.begin(), peers_.end(), fd), peers_.end());
  close(fd);
}

}  // namespace kelvo::engine
