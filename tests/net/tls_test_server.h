// A small HTTPS/1.1 server on 127.0.0.1 for the network tests and benchmarks. It listens on an
// ephemeral port, serves each connection on a thread of its own, answers each path with a handler
// the test registers, and records every request it reads so that tests can check what the client
// sent. Everything is bounded: sockets time out, and Stop() (or the destructor) ends every thread.
#pragma once

#include <openssl/ssl.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tools/demo-site/demo_pki.h"

namespace kelvo::testing {

struct HttpRequest {
  std::string method;
  std::string target;
  std::string body;
  // In the order and spelling they were sent.
  std::vector<std::pair<std::string, std::string>> headers;

  // The value of the first header of that name (compared without case), or null.
  const std::string* FindHeader(std::string_view name) const;
};

class TlsTestServer;

// One accepted connection, as a handler sees it.
class TlsConnection {
 public:
  TlsConnection(TlsTestServer& server, SSL* ssl) : server_(server), ssl_(ssl) {}

  // Sends all of `data`; false when the peer is gone.
  bool Send(std::string_view data);
  // Sends a whole response with Content-Length and the given extra header lines ("Name: value").
  bool Respond(int status, std::string_view body, const std::vector<std::string>& headers = {});
  // Blocks until the server stops or `limit` passes; true when the server is stopping.
  bool WaitForStop(std::chrono::milliseconds limit);

 private:
  TlsTestServer& server_;
  SSL* ssl_;
};

class TlsTestServer {
 public:
  // Answers whether the connection stays open for another request.
  using Handler = std::function<bool(const HttpRequest&, TlsConnection&)>;

  // Serves with this certificate and key.
  explicit TlsTestServer(const kelvo::demo::ServerIdentity& identity);
  ~TlsTestServer();

  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;

  // Registers the handler of a path (the target without its query). Before Start().
  void Handle(const std::string& path, Handler handler);

  // Starts listening; answers the port (0 on failure).
  std::uint16_t Start();
  void Stop();

  // "127.0.0.1:<port>".
  std::string Host() const;
  // "https://127.0.0.1:<port>" followed by `path`.
  std::string Url(std::string_view path) const;

  std::vector<HttpRequest> Requests() const;
  void ClearRequests();

 private:
  friend class TlsConnection;

  struct SslCtxDeleter {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
  };

  void AcceptLoop();
  void Serve(int fd);
  bool ServeOne(SSL* ssl, std::string& pending);

  std::unique_ptr<SSL_CTX, SslCtxDeleter> context_;
  std::map<std::string, Handler> handlers_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::thread accept_thread_;

  mutable std::mutex mutex_;
  std::condition_variable stop_signal_;
  bool stopping_ = false;
  std::set<int> open_fds_;
  std::vector<std::thread> connection_threads_;
  std::vector<HttpRequest> requests_;
};

}  // namespace kelvo::testing
