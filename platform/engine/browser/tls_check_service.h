// Lets a web process hold a request to an https host until the browser side has looked at that
// host's certificate, so that a host trusted only through the CA bundle is accepted from its very
// first request, whatever asks for it (a frame, a script, XHR or fetch, a POST), and nothing is
// sent twice.
//
// WebKit's network process checks certificates against the system store alone; the only way to
// widen that is to accept one certificate for one host (TlsTrust). The web process learns of every
// request before it goes out (WebKitWebPage::send-request) but cannot wait there for a WebKit
// message without running its main loop, which would let scripts and timers run inside a load. So
// the two sides speak over a socket of their own: the web process writes "host port\n" and blocks
// until the line "ok\n" comes back, which the browser side sends once the host's certificate was
// looked at and any acceptance reached the network process.
//
// The socket lives in a folder only this user can enter; a peer of another user is refused.
// Main thread only.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

namespace kelvo::engine {

class TlsCheckService {
 public:
  // `check(host, port, done)` looks at the host and calls `done` once the web process may go on.
  using Check = std::function<void(const std::string& host, int port, std::function<void()> done)>;

  explicit TlsCheckService(Check check);
  ~TlsCheckService();
  TlsCheckService(const TlsCheckService&) = delete;
  TlsCheckService& operator=(const TlsCheckService&) = delete;

  // Makes the socket and starts answering; false when that failed (web processes then go
  // unchecked).
  bool Start();
  // The socket's path and its folder (which a sandboxed web process must be given), or "" before
  // a successful Start.
  const std::string& socket_path() const { return socket_path_; }
  const std::string& folder() const { return folder_; }

  // Removes the folders of services whose process ended without removing them (a killed run):
  // folders of this user, under this service's name pattern, that no running service holds and
  // that are at least `min_age_seconds` old. Start calls it. Answers how many were removed.
  static int RemoveStaleFolders(int min_age_seconds);

  // A request line as the web process writes it: host (a DNS name or an IP address, IPv6 without
  // brackets) and port; false for anything else.
  static bool ParseRequest(const std::string& line, std::string* host, int* port);

 private:
  struct Peer;
  static gboolean OnIncoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer);
  static void ReadNext(std::shared_ptr<Peer> peer);
  static void OnRead(GObject* source, GAsyncResult* result, gpointer data);
  static void Answer(std::shared_ptr<Peer> peer, const std::string& line);

  Check check_;
  GSocketService* service_ = nullptr;
  GCancellable* cancellable_ = nullptr;  // cancels every peer's read at shut-down
  std::string folder_;
  int folder_lock_ = -1;  // holds folder_ locked, so that no other start takes it for stale
  std::string socket_path_;
};

}  // namespace kelvo::engine
