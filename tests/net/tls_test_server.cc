/*
 * Accepts TLS connections on the loopback address and answers HTTP/1.1 requests through registered
 * handlers. Start() launches AcceptLoop, which gives each accepted socket a thread running Serve;
 * that thread does the handshake and repeats ServeOne until it answers false. mutex_ guards the
 * stop flag, the open descriptors, the connection threads and the recorded requests. The handler
 * map is read without a lock, so it must be complete before Start(). Stopping is final, because
 * stopping_ is never cleared.
 */
#include "tests/net/tls_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace kelvo::testing {
namespace {

// Bounds every blocking read and write, so that a client that goes quiet cannot hold a thread.
constexpr int kSocketTimeoutSeconds = 20;
// Requests larger than this are refused; the tests never send one.
constexpr std::size_t kMaxRequestSize = 16U << 20U;

struct SslDeleter {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
};

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // The four-iterator form also compares lengths, so "Host" does not match "Hostname". The casts
  // matter because tolower is undefined for negative char values.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

const char* ReasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

// Reads more bytes into `buffer`; false at the end of the stream or on an error.
bool ReadMore(SSL* ssl, std::string& buffer) {
  // 16384 bytes is the most plaintext one TLS record holds, so a single read can take a whole
  // record.
  std::array<char, 16384> chunk{};
  const int read = SSL_read(ssl, chunk.data(), static_cast<int>(chunk.size()));
  if (read <= 0) {
    return false;
  }
  buffer.append(chunk.data(), static_cast<std::size_t>(read));
  return true;
}

}  // namespace

// The pointer leads into `headers` and stays valid only while the request lives and its headers
// are unchanged.
const std::string* HttpRequest::FindHeader(std::string_view name) const {
  for (const auto& [header, value] : headers) {
    if (EqualsNoCase(header, name)) {
      return &value;
    }
  }
  return nullptr;
}

bool TlsConnection::Send(std::string_view data) {
  while (!data.empty()) {
    // SSL_write takes an int length, so data goes out in pieces of at most 1 MiB: 2.5 MiB takes at
    // least three calls.
    const std::size_t piece = std::min<std::size_t>(data.size(), 1U << 20U);
    const int written = SSL_write(ssl_, data.data(), static_cast<int>(piece));
    if (written <= 0) {
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool TlsConnection::Respond(int status,
                            std::string_view body,
                            const std::vector<std::string>& headers) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + ReasonPhrase(status) + "\r\n";
  // The length tells the client where the body ends, which lets the connection stay open for
  // another request. An empty body sends "Content-Length: 0" and nothing after the head.
  head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  for (const std::string& line : headers) {
    head += line + "\r\n";
  }
  head += "\r\n";
  return Send(head) && Send(body);
}

bool TlsConnection::WaitForStop(std::chrono::milliseconds limit) {
  std::unique_lock lock(server_.mutex_);
  // The predicate is checked before waiting and after each wake-up, so a stop that came earlier is
  // not missed and a spurious wake-up does not end the wait. The mutex is released while waiting.
  return server_.stop_signal_.wait_for(lock, limit, [this] { return server_.stopping_; });
}

TlsTestServer::TlsTestServer(const kelvo::demo::ServerIdentity& identity)
    : context_(SSL_CTX_new(TLS_server_method())) {
  if (!context_)
    return;
  BIO* certificate_pem = BIO_new_mem_buf(identity.certificate_pem.data(),
                                         static_cast<int>(identity.certificate_pem.size()));
  BIO* key_pem =
      BIO_new_mem_buf(identity.key_pem.data(), static_cast<int>(identity.key_pem.size()));
  X509* certificate =
      certificate_pem ? PEM_read_bio_X509(certificate_pem, nullptr, nullptr, nullptr) : nullptr;
  EVP_PKEY* key = key_pem ? PEM_read_bio_PrivateKey(key_pem, nullptr, nullptr, nullptr) : nullptr;
  // Without them every handshake fails, which the tests see.
  if (certificate && key) {
    SSL_CTX_use_certificate(context_.get(), certificate);
    SSL_CTX_use_PrivateKey(context_.get(), key);
  }
  // The context holds its own references to the certificate and key, so the local ones are dropped
  // whether or not they were used. All four calls accept null.
  X509_free(certificate);
  EVP_PKEY_free(key);
  BIO_free(key_pem);
  BIO_free(certificate_pem);
}

TlsTestServer::~TlsTestServer() {
  Stop();
}

void TlsTestServer::Handle(const std::string& path, Handler handler) {
  handlers_[path] = std::move(handler);
}

std::uint16_t TlsTestServer::Start() {
  // A repeated call while listening answers the port already in use; without a context the answer
  // is the initial 0.
  if (!context_ || listen_fd_ >= 0) {
    return port_;
  }
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) {
    return 0;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port, which getsockname reads back below.
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(listen_fd_, 64) != 0 ||
      getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(listen_fd_);
    listen_fd_ = -1;
    return 0;
  }
  port_ = ntohs(address.sin_port);
  accept_thread_ = std::thread([this] { AcceptLoop(); });
  return port_;
}

void TlsTestServer::Stop() {
  {
    // Setting the flag and shutting the sockets down under one lock leaves no gap: a connection is
    // either already in open_fds_ and is woken here, or AcceptLoop sees the flag and closes it.
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Wakes connection threads blocked in a read.
    for (const int fd : open_fds_) {
      // This only ends the traffic; the descriptor is still closed by the Serve thread that owns
      // it.
      shutdown(fd, SHUT_RDWR);
    }
  }
  stop_signal_.notify_all();
  if (accept_thread_.joinable()) {
    // Once the accept thread has ended, no further connection threads can be added, so the swap
    // below catches all of them.
    accept_thread_.join();
  }
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(connection_threads_);
  }
  // Joined without the lock, because Serve needs mutex_ for its cleanup and would otherwise
  // deadlock with this thread.
  for (std::thread& thread : threads) {
    thread.join();
  }
  // Closed only after the accept thread is gone, since that thread polls this descriptor. The
  // reset to -1 and the joinable check make a second call, such as the destructor's, harmless.
  if (listen_fd_ >= 0) {
    close(listen_fd_);
    listen_fd_ = -1;
  }
}

std::string TlsTestServer::Host() const {
  return "127.0.0.1:" + std::to_string(port_);
}

std::string TlsTestServer::Url(std::string_view path) const {
  return "https://" + Host() + std::string(path);
}

std::vector<HttpRequest> TlsTestServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void TlsTestServer::ClearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

void TlsTestServer::AcceptLoop() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) {
        return;
      }
    }
    pollfd waiting{listen_fd_, POLLIN, 0};
    // The 100 ms limit makes the loop look at stopping_ regularly even when nobody connects.
    if (poll(&waiting, 1, 100) <= 0) {
      continue;
    }
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      continue;
    }
    const timeval timeout{kSocketTimeoutSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    // Held from the check to the thread's launch, so Stop() cannot run between them and miss this
    // socket or its thread.
    std::lock_guard lock(mutex_);
    if (stopping_) {
      close(fd);
      return;
    }
    open_fds_.insert(fd);
    connection_threads_.emplace_back([this, fd] { Serve(fd); });
  }
}

void TlsTestServer::Serve(int fd) {
  // A client that hangs up while an answer is being written must not end the whole program:
  // with the signal blocked on this thread, the write just fails.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  const std::unique_ptr<SSL, SslDeleter> ssl(SSL_new(context_.get()));
  // A failed handshake, as when the client rejects the certificate, goes straight to the cleanup
  // and records no request.
  if (ssl && SSL_set_fd(ssl.get(), fd) == 1 && SSL_accept(ssl.get()) == 1) {
    // Kept across calls, because a read may bring in the start of the next request along with the
    // current one.
    std::string pending;
    while (ServeOne(ssl.get(), pending)) {
    }
    SSL_shutdown(ssl.get());
  }
  // Erasing and closing under one lock keeps Stop() from shutting down a descriptor number that
  // has been closed and reused. SSL_set_fd leaves closing the socket to this code.
  std::lock_guard lock(mutex_);
  open_fds_.erase(fd);
  close(fd);
}

bool TlsTestServer::ServeOne(SSL* ssl, std::string& pending) {
  std::size_t head_end = std::string::npos;
  while ((head_end = pending.find("\r\n\r\n")) == std::string::npos) {
    if (pending.size() > kMaxRequestSize || !ReadMore(ssl, pending)) {
      return false;
    }
  }
  HttpRequest request;
  // This view and those cut from it point into `pending`, so all that is kept is copied before
  // reading the body can move the buffer.
  std::string_view head(pending.data(), head_end);
  const std::size_t line_end = head.find("\r\n");
  const std::string_view request_line = head.substr(0, line_end);
  const std::size_t first_space = request_line.find(' ');
  // For "GET /ok HTTP/1.1" the spaces are at 3 and 7, giving the target "/ok". Without a first
  // space the start wraps to 0, and the check below refuses the line.
  const std::size_t second_space = request_line.find(' ', first_space + 1);
  if (first_space == std::string_view::npos || second_space == std::string_view::npos) {
    return false;
  }
  request.method = request_line.substr(0, first_space);
  request.target = request_line.substr(first_space + 1, second_space - first_space - 1);
  std::size_t content_length = 0;
  std::string_view rest = line_end == std::string_view::npos ? "" : head.substr(line_end + 2);
  while (!rest.empty()) {
    const std::size_t end = rest.find("\r\n");
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? "" : rest.substr(end + 2);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      continue;
    }
    std::string name(Trim(line.substr(0, colon)));
    std::string value(Trim(line.substr(colon + 1)));
    if (EqualsNoCase(name, "Content-Length")) {
      // Text that is not a number leaves the length at 0, so the request counts as having no body.
      std::from_chars(value.data(), value.data() + value.size(), content_length);
    }
    request.headers.emplace_back(std::move(name), std::move(value));
  }
  // Checked before the length is added to body_start, so the sum cannot overflow and the body read
  // stays bounded.
  if (content_length > kMaxRequestSize) {
    return false;
  }
  // The blank line takes 4 bytes: with head_end 40 and a length of 5, the body starts at 44 and
  // `pending` must hold 49 bytes.
  const std::size_t body_start = head_end + 4;
  while (pending.size() < body_start + content_length) {
    if (!ReadMore(ssl, pending)) {
      return false;
    }
  }
  request.body = pending.substr(body_start, content_length);
  pending.erase(0, body_start + content_length);

  // "/download?size=5" looks up "/download"; without a '?' the find gives npos and the whole
  // target is kept.
  const std::string path = request.target.substr(0, request.target.find('?'));
  {
    std::lock_guard lock(mutex_);
    // Recorded before the handler runs, so a request shows up even if its handler never answers.
    // The lock is released first, as a handler may block for long or call WaitForStop, which takes
    // the same mutex.
    requests_.push_back(request);
  }
  TlsConnection connection(*this, ssl);
  const auto handler = handlers_.find(path);
  if (handler == handlers_.end()) {
    return connection.Respond(404, "not found");
  }
  return handler->second(request, connection);
}

}  // namespace kelvo::testing
