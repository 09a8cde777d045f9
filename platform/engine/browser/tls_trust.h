// Trust beyond the system store: the CA bundle beside the executable. WebKit's network process
// checks server certificates against the system store only and offers no way to add a CA; what it
// does offer is to accept one certificate for one host in a web context. So the bundle is applied
// certificate by certificate: before the first request to an https host this process has not met
// yet (a frame's navigation, or any load a web process is about to send, see
// tls_check_service.h), the host's certificate is fetched with a handshake of our own and, when
// its chain ends at a CA of the bundle and it is valid now for that host, accepted for the host in
// every web context, those that exist and those made later. Loads of every kind (frames, scripts,
// XHR, POST) then pass from their first request, and no load is retried. A certificate the bundle
// does not vouch for still fails. Main thread only.
#pragma once

#include <gio/gio.h>

#include "platform/engine/browser/trust_bundle.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kelvo::engine {

class TlsTrust {
 public:
  TlsTrust() = default;
  ~TlsTrust();
  TlsTrust(const TlsTrust&) = delete;
  TlsTrust& operator=(const TlsTrust&) = delete;

  // Starts loading the bundle (see TrustBundle); a missing file leaves only the system store, an
  // unreadable one vouches for nobody.
  void Load(const std::string& bundle_path);
  bool loaded() const { return bundle_.present(); }
  // Whether probes connect directly (true), or the desktop's way, through its proxy if it has one
  // (the default), as the loads they look ahead of.
  void set_direct(bool direct) { direct_ = direct; }

  // True when `certificate` chains to a CA of the bundle and is valid now for `host` as a
  // server.
  bool Verifies(GTlsCertificate* certificate, const std::string& host) const;

  // Called with each certificate accepted for a host, for every live web context.
  using AllowSink = std::function<void(GTlsCertificate* certificate, const std::string& host)>;
  void SetAllowSink(AllowSink sink) { sink_ = std::move(sink); }
  // Accepts `certificate` for `host` when the bundle vouches for it. A pair accepted before is
  // handed to the sink again: it failed because the network process that held it was replaced.
  bool AllowIfVouched(GTlsCertificate* certificate, const std::string& host);
  // Every (certificate, host) accepted so far, for a web context made now.
  void ForEachAllowed(const AllowSink& apply) const;

  // A host and port as a web process names them when it asks (tls_check_service.h).
  static std::string RequestLine(const std::string& host, int port);
  // The request lines of every host and port looked at for good so far.
  std::vector<std::string> SettledRequestLines() const;

  // True when `host`:`port` was not looked at yet (and there is a bundle to look with).
  bool NeedsProbe(const std::string& host, int port) const;
  // Makes sure the certificate of `host`:`port` was looked at, then calls `done` (at once when
  // it was, or when there is no bundle). A probe that cannot connect gives up after a few seconds
  // and is tried again next time.
  void Probe(const std::string& host, int port, std::function<void()> done);

 private:
  struct PendingProbe;
  static void OnConnected(GObject* source, GAsyncResult* result, gpointer pending);
  static void OnHandshaken(GObject* source, GAsyncResult* result, gpointer pending);
  void FinishProbe(const std::string& key, bool settled);

  TrustBundle bundle_;
  bool direct_ = false;
  AllowSink sink_;
  std::vector<std::pair<GTlsCertificate*, std::string>> allowed_;  // counted references
  std::map<std::string, bool> probed_;  // RequestLine -> settled (true) or in flight (false)
  std::map<std::string, std::vector<std::function<void()>>> waiting_;
};

}  // namespace kelvo::engine
