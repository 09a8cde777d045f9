// A tunnel for every secure load of the client's web contexts, so that each of them meets the
// same trust decision before its first byte goes out, whatever asks for it: a page, a dedicated
// or shared worker, a service worker's own fetches and sockets, a WebSocket handshake.
//
// The web process learns of most loads before they leave (send-request, see
// tls_check_service.h), but not of all: WebSocket handshakes, sockets made inside workers and a
// service worker's own requests go from the network process without a word to it. Every one of
// them, though, asks the web context's proxy for https and wss. This proxy listens on loopback,
// takes one CONNECT per connection, lets the trust decision look at the host and port it names
// (the host's certificate is accepted in the network process where the CA bundle vouches for it)
// and only then connects on and relays bytes both ways. TLS stays end to end between WebKit and
// the server: WebKit checks the certificate itself, so nothing the bundle or the system store does
// not vouch for gets through. A host decided before relays at once.
//
// Bounded: at most max_tunnels() at once (kMaxTunnels, fewer where the process may not open two
// descriptors for each), a request head of at most kMaxHead bytes that has to
// arrive, be decided and connected within kSetUpSeconds (a relay then has no time bound); relays
// copy through GIO's fixed buffers. A tunnel that cannot be made is closed without an answer:
// libsoup would hand any answer of ours to the page as the server's response. Only connections from
// this user's processes are served.
//
// The tunnels live on a thread of their own with a main context of its own, so that a window
// thread held by a long job (a large cache clear, a slow paint) stalls no game's traffic; only the
// trust decision runs on the context the proxy was made on, and its answer hops back. The
// proxy itself is used from the thread that made it; its destructor closes every tunnel and joins.
#pragma once

#include <gio/gio.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace kelvo::engine {

class ConnectProxy {
 public:
  // `check(host, port, done)` makes the trust decision for host:port and calls `done` once the
  // load may go on (the same check web processes ask for, see TlsCheckService). It runs on the
  // context the proxy was made on, and so must `done`; `done` may come after the proxy is gone.
  using Check = std::function<void(const std::string& host, int port, std::function<void()> done)>;

  // Each web context keeps up to a few hundred connections, idle ones included, and every storage
  // folder has a context of its own.
  static constexpr std::size_t kMaxTunnels = 2048;
  static constexpr std::size_t kMaxHead = 8192;
  static constexpr guint kSetUpSeconds = 30;

  // `set_up_seconds`: the bound for a tunnel's request, decision and connection (tests shorten it).
  explicit ConnectProxy(Check check, guint set_up_seconds = kSetUpSeconds);
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  // Whether tunnels connect on directly (true), or the desktop's way for secure loads (its proxy,
  // if it has one; the default).
  void set_direct(bool direct);

  // Listens on a free port of 127.0.0.1 on the tunnels' thread; false when that failed (the
  // contexts then go direct).
  bool Start();
  // "http://127.0.0.1:<port>", or "" before a successful Start.
  const std::string& uri() const { return uri_; }
  // Why the latest tunnel to `host`:`port` could not be made (the server refused, its name did
  // not resolve, no answer in time): false when it was made or was never asked for. Such a
  // tunnel is closed without an answer, which WebKit reports as a connection that ended
  // unexpectedly; the engine names the real cause from this.
  bool LastFailure(const std::string& host, int port, GQuark* domain, int* code) const;
  std::size_t max_tunnels() const;
  // Tunnels open now, from their first byte until both sides closed.
  std::size_t open_tunnels() const;

  // The target of a request head, or false: only "CONNECT host:port HTTP/1.x" with a DNS name or
  // an IP address (IPv6 in brackets, handed back without them) and a port from 1 to 65535.
  static bool ParseConnect(const std::string& head, std::string* host, int* port);

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::thread thread_;
  std::string uri_;
};

}  // namespace kelvo::engine
