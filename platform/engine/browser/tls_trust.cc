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
  GTlsCertificate* certificate = nullptr;  // counted reference, the server's, when one came
  ~PendingProbe() {
    if (certificate)
      g_object_unref(certificate);
  }
};

TlsTrust::~TlsTrust() {
  g_cancellable_cancel(ProbeCancellable());
  if (database_)
    g_object_unref(database_);
  for (auto& [certificate, host] : allowed_)
    g_object_unref(certificate);
}

void TlsTrust::Load(const std::string& bundle_path) {
  if (database_)
    g_clear_object(&database_);
  // A new engine in the same process probes afresh.
  if (g_cancellable_is_cancelled(ProbeCancellable()))
    g_cancellable_reset(ProbeCancellable());
  if (bundle_path.empty() || !g_file_test(bundle_path.c_str(), G_FILE_TEST_IS_REGULAR))
    return;
  GError* error = nullptr;
  database_ = g_tls_file_database_new(bundle_path.c_str(), &error);
  if (error) {
    g_error_free(error);
    if (database_)
      g_clear_object(&database_);
  }
}

bool TlsTrust::Verifies(GTlsCertificate* certificate, const std::string& host) const {
  if (!database_ || !certificate || host.empty())
    return false;
  GSocketConnectable* identity = g_network_address_new(host.c_str(), 443);
  GError* error = nullptr;
  const GTlsCertificateFlags flags = g_tls_database_verify_chain(
      database_, certificate, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER, identity, nullptr,
      G_TLS_DATABASE_VERIFY_NONE, nullptr, &error);
  g_object_unref(identity);
  if (error) {
    g_error_free(error);
    return false;
  }
  return flags == 0;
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
    if (settled)
      lines.push_back(line);
  }
  return lines;
}

bool TlsTrust::NeedsProbe(const std::string& host, int port) const {
  auto it = probed_.find(RequestLine(host, port));
  return database_ && !host.empty() && (it == probed_.end() || !it->second);
}

void TlsTrust::Probe(const std::string& host, int port, std::function<void()> done) {
  const std::string key = RequestLine(host, port);
  auto it = probed_.find(key);
  if (!database_ || host.empty() || (it != probed_.end() && it->second)) {
    done();
    return;
  }
  waiting_[key].push_back(std::move(done));
  if (it != probed_.end())
    return;  // a probe is on its way
  probed_[key] = false;

  auto* pending = new PendingProbe{this, key, host};
  GSocketClient* client = g_socket_client_new();
  g_socket_client_set_tls(client, TRUE);
  g_socket_client_set_timeout(client, kProbeTimeoutSeconds);
  g_signal_connect(client, "event", G_CALLBACK(OnSocketEvent), pending);
  GSocketConnectable* address = g_network_address_new(host.c_str(), static_cast<guint16>(port));
  g_socket_client_connect_async(client, address, ProbeCancellable(), OnConnected, pending);
  g_object_unref(address);
  g_object_unref(client);  // the operation holds it until it finished
}

void TlsTrust::OnSocketEvent(GSocketClient*,
                             GSocketClientEvent event,
                             GSocketConnectable*,
                             GIOStream* connection,
                             gpointer pending) {
  if (event != G_SOCKET_CLIENT_TLS_HANDSHAKING || !G_IS_TLS_CLIENT_CONNECTION(connection))
    return;
  // Called only when the system store does not accept the server: keep its certificate and end
  // the handshake; nothing is sent over this connection.
  g_signal_connect(connection, "accept-certificate",
                   G_CALLBACK(+[](GTlsConnection*, GTlsCertificate* certificate,
                                  GTlsCertificateFlags, gpointer data) -> gboolean {
                     auto* probe = static_cast<PendingProbe*>(data);
                     if (!probe->certificate && certificate)
                       probe->certificate = G_TLS_CERTIFICATE(g_object_ref(certificate));
                     return FALSE;
                   }),
                   pending);
}

void TlsTrust::OnConnected(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingProbe> probe(static_cast<PendingProbe*>(data));
  GError* error = nullptr;
  GSocketConnection* connection =
      g_socket_client_connect_finish(G_SOCKET_CLIENT(source), result, &error);
  const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  if (connection) {
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    g_object_unref(connection);
  }
  if (error)
    g_error_free(error);
  if (cancelled)
    return;  // the engine is gone
  TlsTrust* trust = probe->trust;
  // Settled when the server answered with a certificate (vouched for or not) or the system store
  // accepted it; a host that could not be reached is probed again by its next navigation.
  const bool settled = connection || probe->certificate;
  if (probe->certificate)
    trust->AllowIfVouched(probe->certificate, probe->host);
  trust->FinishProbe(probe->key, settled);
}

void TlsTrust::FinishProbe(const std::string& key, bool settled) {
  if (settled)
    probed_[key] = true;
  else
    probed_.erase(key);
  std::vector<std::function<void()>> waiting = std::move(waiting_[key]);
  waiting_.erase(key);
  for (auto& done : waiting)
    done();
}

}  // namespace kelvo::engine
