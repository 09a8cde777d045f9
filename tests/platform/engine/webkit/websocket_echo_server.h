// A wss:// echo server on loopback for the socket tests: every text or binary message comes back
// as it was sent. It runs on a thread of its own (libsoup's server on a main context of its own).
#pragma once

#include <gio/gio.h>

#include <atomic>
#include <string>

typedef struct _SoupServer SoupServer;

namespace kelvo::engine::test {

class WebSocketEchoServer {
 public:
  // `certificate`: certificate and key the server shows; `ip`: an IPv4 loopback address.
  WebSocketEchoServer(GTlsCertificate* certificate, const std::string& ip);
  ~WebSocketEchoServer();
  WebSocketEchoServer(const WebSocketEchoServer&) = delete;
  WebSocketEchoServer& operator=(const WebSocketEchoServer&) = delete;

  bool listening() const { return port_ != 0; }
  // "wss://<ip>:<port>/echo"
  std::string Url() const;
  // Handshakes completed so far.
  int handshakes() const { return handshakes_.load(); }

 private:
  static gpointer Run(gpointer self);

  std::string ip_;
  int port_ = 0;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GThread* thread_ = nullptr;
  SoupServer* server_ = nullptr;
  std::atomic<int> handshakes_{0};
};

}  // namespace kelvo::engine::test
