#include "platform/engine/browser/tls_trust.h"

#include <memory>

namespace kelvo::engine {
namespace {

constexpr guint kProbeTimeoutSeconds = 5;

GCancellable* ProbeCancellable() {
  // Cancelled and replaced when the engine shuts down, so late answers touch nothing.
  static GCancellable* cancellable = g_cancellable_new();
  return cancellable;
}

}  // namespace

struct TlsTrust::PendingProbe {
  TlsTrust* trust;
  std::string key;
  std::string host;
  GSocketConnectable* address = nullptr;  // counted reference
  GSocketConnection* socket = nullptr;    // counted reference, once connected
  GIOStream* tls = nullptr;               // counted reference, during the handshake
  ~PendingProbe() {
    if (tls)
      g_io_stream_close(tls, nullptr, nullptr);
    else if (socket)
      g_io_stream_close(G_IO_STREAM(socket), nullptr, nullptr);
    g_clear_object(&tls);
    g_clear_object(&socket);
    g_clear_object(&address);
  }
};

TlsTrust::~TlsTrust() {
  g_cancellable_cancel(ProbeCancellable());
  for (auto& [certificate, host] : allowed_)
    g_object_unref(certificate);
}

void TlsTrust::Load(const std::string& bundle_path) {
  // A new engine in the same process probes afresh.
  if (g_cancellable_is_cancelled(ProbeCancellable()))
    g_cancellable_reset(ProbeCancellable());
  bundle_.Start(bundle_path);
}

bool TlsTrust::Verifies(GTlsCertificate* certificate, const std::string& host) const {
  return bundle_.Verifies(certificate, host);
}

bool TlsTrust::AllowIfVouched(GTlsCertificate* certificate, const std::string& host) {
  if (!Verifies(certificate, host))
    return false;
  for (const auto& [known, known_host] : allowed_) {
    if (known_host == host && g_tls_certificate_is_same(known, certificate)) {
      // Allowed before and refused all the same: the network process that held the allowance
      // ended and a new one took its place. It is told again, so the next load passes.
      if (sink_)
        sink_(certificate, host);
      return true;
    }
  }
  allowed_.emplace_back(G_TLS_CERTIFICATE(g_object_ref(certificate)), host);
  if (sink_)
    sink_(certificate, host);
  return true;
}

void TlsTrust::ForEachAllowed(const AllowSink& apply) const {
  for (const auto& [certificate, host] : allowed_)
    apply(certificate, host);
}

std::string TlsTrust::RequestLine(const std::string& host, int port) {
  return host + " " + std::to_string(port);
}

std::vector<std::string> TlsTrust::SettledRequestLines() const {
  std::vector<std::string> lines;
  for (const auto& [line, settled] : probed_) {
    // Probes in flight are left out, as their outcome is still open.
    if (settled)
      lines.push_back(line);
  }
  return lines;
}

bool TlsTrust::NeedsProbe(const std::string& host, int port) const {
  auto it = probed_.find(RequestLine(host, port));
  return bundle_.present() && !host.empty() && (it == probed_.end() || !it->second);
}

void TlsTrust::Probe(const std::string& host, int port, std::function<void()> done) {
  const std::string key = RequestLine(host, port);
  auto it = probed_.find(key);
  if (!bundle_.present() || host.empty() || (it != probed_.end() && it->second)) {
    done();
    return;
  }
  waiting_[key].push_back(std::move(done));
  if (it != probed_.end())
    return;  // a probe is on its way
  probed_[key] = false;

  auto* pending = new PendingProbe{this, key, host};
  pending->address = g_network_address_new(host.c_str(), static_cast<guint16>(port));
  // The connection and its handshake are ours, not the socket client's: a client-made TLS
  // connection would load the system's whole store to check the server, though the bundle (which
  // holds those authorities too) decides alone.
  GSocketClient* client = g_socket_client_new();
  g_socket_client_set_timeout(client, kProbeTimeoutSeconds);
  g_socket_client_set_enable_proxy(client, !direct_);
  g_socket_client_connect_async(client, pending->address, ProbeCancellable(), OnConnected, pending);
  g_object_unref(client);  // the operation holds it until it finished
}

void TlsTrust::OnConnected(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingProbe> probe(static_cast<PendingProbe*>(data));
  GError* error = nullptr;
  probe->socket = g_socket_client_connect_finish(G_SOCKET_CLIENT(source), result, &error);
  const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  if (error)
    g_error_free(error);
  if (cancelled)
    return;  // the engine is gone
  if (probe->socket) {
    // No database: the handshake checks nothing and ends once the server's certificate is in;
    // the bundle judges it once it came. Nothing is sent over this connection.
    probe->tls = G_IO_STREAM(
        g_initable_new(g_tls_backend_get_client_connection_type(g_tls_backend_get_default()),
                       nullptr, nullptr, "base-io-stream", probe->socket, "server-identity",
                       probe->address, "database", static_cast<GTlsDatabase*>(nullptr), nullptr));
  }
  if (!probe->tls) {
    // A host that could not be reached is probed again by its next navigation.
    TlsTrust* trust = probe->trust;
    trust->FinishProbe(probe->key, false);
    return;
  }
  GIOStream* tls = probe->tls;
  g_tls_connection_handshake_async(G_TLS_CONNECTION(tls), G_PRIORITY_DEFAULT, ProbeCancellable(),
                                   OnHandshaken, probe.release());
}

void TlsTrust::OnHandshaken(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingProbe> probe(static_cast<PendingProbe*>(data));
  GError* error = nullptr;
  g_tls_connection_handshake_finish(G_TLS_CONNECTION(source), result, &error);
  const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  if (error)
    g_error_free(error);
  if (cancelled)
    return;  // the engine is gone
  TlsTrust* trust = probe->trust;
  // Settled when the server answered with a certificate, vouched for or not.
  GTlsCertificate* certificate = g_tls_connection_get_peer_certificate(G_TLS_CONNECTION(source));
  if (certificate)
    trust->AllowIfVouched(certificate, probe->host);
  trust->FinishProbe(probe->key, certificate != nullptr);
}

// Releases the callers whether or not the host was reached. An unsettled key is erased rather than
// left false, otherwise later callers would wait for a probe that no longer runs.
void TlsTrust::FinishProbe(const std::string& key, bool settled) {
  if (settled)
    probed_[key] = true;
  else
    probed_.erase(key);
  // The list is moved out and its key erased before the loop, because a callback may call Probe
  // for the same key and so change waiting_.
  std::vector<std::function<void()>> waiting = std::move(waiting_[key]);
  waiting_.erase(key);
  for (auto& done : waiting)
    done();
}

}  // namespace kelvo::engine
