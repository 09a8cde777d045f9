/*
 * Runs a TCP listener whose connections are relayed to an upstream server or broken in a chosen
 * way. One acceptor thread polls the listener and a wake pipe, and gives each client a thread of
 * its own with a copy of the mode and generation read at accept time. SetMode changes that shared
 * state, opens or closes the listener, and writes to the pipe so that the acceptor looks again.
 * Relaying and hanging threads end once the generation moves; the destructor joins all threads
 * before it closes the listener and the pipe.
 */
#include "tests/support/fault_proxy/fault_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <array>
#include <cstring>

namespace kelvo::test {
namespace {

// Longest wait in one poll, in milliseconds: a loop with no traffic still checks its stop
// condition about ten times a second.
constexpr int kPollMs = 100;

struct SslCtxDeleter {
  void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
struct SslDeleter {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
};
struct BioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};

// A connection closed with a reset instead of an orderly end.
void Reset(int fd) {
  // Lingering switched on with a time of zero makes close() drop unsent data and send RST instead
  // of FIN.
  linger hard{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  close(fd);
}

// Builds a TLS server context from PEM text in memory, or returns null when a step fails. The
// context takes its own references to the certificate and key, so the local owners may free theirs
// on return.
std::unique_ptr<SSL_CTX, SslCtxDeleter> ServerContext(const kelvo::demo::ServerIdentity& id) {
  std::unique_ptr<SSL_CTX, SslCtxDeleter> ctx(SSL_CTX_new(TLS_server_method()));
  if (!ctx)
    return nullptr;
  std::unique_ptr<BIO, BioDeleter> cert_bio(
      BIO_new_mem_buf(id.certificate_pem.data(), static_cast<int>(id.certificate_pem.size())));
  std::unique_ptr<BIO, BioDeleter> key_bio(
      BIO_new_mem_buf(id.key_pem.data(), static_cast<int>(id.key_pem.size())));
  kelvo::demo::UniqueX509 cert(PEM_read_bio_X509(cert_bio.get(), nullptr, nullptr, nullptr));
  kelvo::demo::UniquePkey key(PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr));
  if (!cert || !key || SSL_CTX_use_certificate(ctx.get(), cert.get()) != 1 ||
      SSL_CTX_use_PrivateKey(ctx.get(), key.get()) != 1) {
    return nullptr;
  }
  return ctx;
}

// Without partial-write mode SSL_write reports either the full length or a failure, so one call on
// a blocking socket needs no loop.
bool WriteAll(SSL* ssl, const std::string& bytes) {
  return SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size())) ==
         static_cast<int>(bytes.size());
}

}  // namespace

const char* FaultProxy::Name(Mode mode) {
  switch (mode) {
    case Mode::kPass:
      return "pass";
    case Mode::kRefuse:
      return "refuse";
    case Mode::kReset:
      return "reset";
    case Mode::kHang:
      return "hang";
    case Mode::kServerError:
      return "500";
    case Mode::kHalfBody:
      return "half-body";
    case Mode::kWrongCertificate:
      return "wrong-certificate";
  }
  // The switch has no default, so compiler warnings can point out a mode added without a name;
  // this line serves values outside the enumerators.
  return "?";
}

FaultProxy::FaultProxy(Options options) : options_(std::move(options)) {}

// The order matters: the flag is set before the wake-up, and the acceptor is joined before the
// list is taken, because it is the one thread that adds to connections_. The connection threads
// are then joined without holding mutex_.
FaultProxy::~FaultProxy() {
  stop_.store(true);
  if (wake_[1] >= 0)
    (void)!write(wake_[1], "x", 1);
  if (acceptor_.joinable())
    acceptor_.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard lock(mutex_);
    connections.swap(connections_);
  }
  for (std::thread& t : connections)
    t.join();
  CloseListener();
  for (int fd : wake_) {
    if (fd >= 0)
      close(fd);
  }
}

bool FaultProxy::Start(std::string* error) {
  // Both ends are non-blocking: the drain in AcceptLoop ends when the pipe is empty, and a wake-up
  // written to a full pipe does not hold up its caller.
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  if (!Listen(error))
    return false;
  acceptor_ = std::thread([this] { AcceptLoop(); });
  return true;
}

bool FaultProxy::Listen(std::string* error) {
  std::lock_guard lock(mutex_);
  if (listener_ >= 0)
    return true;
  // Non-blocking, so that accepting a connection the client already dropped cannot hold the
  // lock that SetMode needs.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  int on = 1;
  // Lets the port be bound again while old connections sit in TIME_WAIT, which matters when
  // kRefuse closes the listener and a later mode reopens it.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(options_.port);
  inet_pton(AF_INET, options_.address.c_str(), &at.sin_addr);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(fd, 64) != 0) {
    if (error != nullptr)
      *error = options_.address + ":" + std::to_string(options_.port) + ": " + std::strerror(errno);
    if (fd >= 0)
      close(fd);
    return false;
  }
  listener_ = fd;
  return true;
}

// Takes mutex_, which is not recursive, so callers must not hold it. The -1 left behind tells
// AcceptLoop to poll the pipe alone.
void FaultProxy::CloseListener() {
  std::lock_guard lock(mutex_);
  if (listener_ >= 0)
    close(listener_);
  listener_ = -1;
}

// Setting the same mode again still moves the generation, so relayed and hanging connections are
// cut then too.
void FaultProxy::SetMode(Mode mode) {
  mode_.store(mode);
  generation_.fetch_add(1);
  if (mode == Mode::kRefuse)
    CloseListener();
  else
    Listen(nullptr);
  (void)!write(wake_[1], "x", 1);
}

void FaultProxy::SetModeFor(Mode mode, int connections) {
  SetMode(mode);
  remaining_.store(connections);
}

bool FaultProxy::Stopping(unsigned generation) const {
  return stop_.load() || generation_.load() != generation;
}

void FaultProxy::AcceptLoop() {
  while (!stop_.load()) {
    int listener = -1;
    {
      std::lock_guard lock(mutex_);
      listener = listener_;
    }
    std::array<pollfd, 2> fds{pollfd{wake_[0], POLLIN, 0}, pollfd{listener, POLLIN, 0}};
    if (poll(fds.data(), listener >= 0 ? 2 : 1, kPollMs) <= 0)
      continue;
    if (fds[0].revents & POLLIN) {
      std::array<char, 64> drain;
      // Empties the pipe, so that several wake-ups count as one and old bytes do not end the next
      // poll at once.
      while (read(wake_[0], drain.data(), drain.size()) > 0) {
      }
      continue;  // the listener may have changed
    }
    if ((fds[1].revents & POLLIN) == 0)
      continue;
    std::lock_guard lock(mutex_);
    // The listener may have been closed since the poll. Holding the lock from this check through
    // accept4 keeps CloseListener from closing it in between.
    if (listener_ != listener)
      continue;
    // On Linux the accepted socket does not inherit O_NONBLOCK from the listener, so it blocks, as
    // the relay and the TLS calls expect.
    const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
      continue;
    accepted_.fetch_add(1);
    // Copied before the count goes down. After SetModeFor(kReset, 2) the first connection takes
    // the count from 2 to 1; the second takes it to 0, keeps kReset and leaves kPass for the
    // third.
    const Mode mode = mode_.load();
    const unsigned generation = generation_.load();
    // The last connection of a SetModeFor: later ones pass, and this one keeps its mode.
    if (remaining_.load() > 0 && remaining_.fetch_sub(1) == 1)
      mode_.store(Mode::kPass);
    connections_.emplace_back(
        [this, client, mode, generation] { Serve(client, mode, generation); });
  }
}

// Owns `client` from here on: each branch ends in a call that closes it.
void FaultProxy::Serve(int client, Mode mode, unsigned generation) {
  switch (mode) {
    case Mode::kPass:
      Pass(client, generation);
      return;
    case Mode::kRefuse:  // accepted before the listener closed: refused all the same
    case Mode::kReset:
      Reset(client);
      return;
    case Mode::kHang: {
      std::array<char, 4096> buffer;
      while (!Stopping(generation)) {
        pollfd fd{client, POLLIN, 0};
        // Input is read and dropped, so the client's sends do not stall and its closing is
        // noticed.
        if (poll(&fd, 1, kPollMs) > 0 && read(client, buffer.data(), buffer.size()) <= 0)
          break;
      }
      Reset(client);
      return;
    }
    case Mode::kServerError:
    case Mode::kHalfBody:
    case Mode::kWrongCertificate:
      AnswerOverTls(client, mode);
      return;
  }
}

void FaultProxy::Pass(int client, unsigned generation) {
  const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(options_.upstream_port);
  inet_pton(AF_INET, options_.upstream_address.c_str(), &at.sin_addr);
  if (server < 0 || connect(server, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
    if (server >= 0)
      close(server);
    Reset(client);
    return;
  }
  std::array<char, 16384> buffer;
  bool open = true;
  while (open && !Stopping(generation)) {
    std::array<pollfd, 2> fds{pollfd{client, POLLIN, 0}, pollfd{server, POLLIN, 0}};
    if (poll(fds.data(), 2, kPollMs) <= 0)
      continue;
    for (int i = 0; i < 2 && open; ++i) {
      // Hang-ups and errors count as readable, so that read() reports them and ends the relay
      // instead of poll returning at once over and over.
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
        continue;
      const int from = i == 0 ? client : server;
      const int to = i == 0 ? server : client;
      const ssize_t n = read(from, buffer.data(), buffer.size());
      if (n <= 0) {
        open = false;
        break;
      }
      // send() may take less than it is offered: if 10000 of 16384 bytes go out, the next round
      // offers the remaining 6384. MSG_NOSIGNAL turns a closed peer into an error return instead
      // of a SIGPIPE that would end the process.
      for (ssize_t sent = 0; sent < n;) {
        const ssize_t w =
            send(to, buffer.data() + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL);
        if (w <= 0) {
          open = false;
          break;
        }
        sent += w;
      }
    }
  }
  close(server);
  // A connection cut by a mode change ends as a network that went down ends it.
  if (open)
    Reset(client);
  else
    close(client);
}

void FaultProxy::AnswerOverTls(int client, Mode mode) {
  // This path does not watch the generation, so each blocking read or write is limited to 5
  // seconds; otherwise a silent client would hold up the destructor's join.
  timeval limit{5, 0};
  setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  auto ctx =
      ServerContext(mode == Mode::kWrongCertificate ? options_.wrong_identity : options_.identity);
  std::unique_ptr<SSL, SslDeleter> ssl(ctx ? SSL_new(ctx.get()) : nullptr);
  if (!ssl) {
    Reset(client);
    return;
  }
  // SSL_set_fd does not pass on ownership of the descriptor, so freeing the SSL object leaves
  // `client` open and it is closed separately.
  SSL_set_fd(ssl.get(), client);
  if (SSL_accept(ssl.get()) != 1 || mode == Mode::kWrongCertificate) {
    ERR_clear_error();
    close(client);
    return;
  }
  // The request's head, then the answer.
  std::string head;
  std::array<char, 4096> buffer;
  // Searches all the text so far, so a blank line split between two reads is still found. The size
  // limit stops a head that never ends.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    const int n = SSL_read(ssl.get(), buffer.data(), static_cast<int>(buffer.size()));
    if (n <= 0)
      break;
    head.append(buffer.data(), static_cast<size_t>(n));
  }
  if (mode == Mode::kServerError) {
    const std::string body =
        "<!DOCTYPE html><html><head><title>500 Internal Server Error</title></head>"
        "<body><h1>Internal Server Error</h1></body></html>";
    WriteAll(ssl.get(),
             "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/html\r\n"
             "Content-Length: " +
                 std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    SSL_shutdown(ssl.get());
  } else {
    // Promises a page ten times longer than what is sent, then the connection ends.
    std::string body = "<!DOCTYPE html><html><head><title>half</title></head><body>";
    body.append(2000, 'x');
    // The body is 59 + 2000 = 2059 bytes and the header announces 20590. No SSL_shutdown follows,
    // so the client sees no close_notify either.
    WriteAll(ssl.get(), "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                            std::to_string(body.size() * 10) + "\r\nConnection: close\r\n\r\n" +
                            body);
  }
  ssl.reset();
  close(client);
}

}  // namespace kelvo::test
