/*
 * Answers HTTP requests from a table of canned responses and logs what was asked. The constructor
 * binds the socket and hooks OnRun to the service, which calls it on a worker thread for each
 * connection; OnRun passes the connection to Handle, which does the whole exchange with blocking
 * reads and writes. The response table and the two request logs are shared between those threads
 * and the test, so they are touched only under mutex_.
 */
#include "tests/support/display/loopback_server.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace kelvo::test {

LoopbackServer::LoopbackServer(GTlsCertificate* certificate, std::string ip, int port)
    : certificate_(certificate ? G_TLS_CERTIFICATE(g_object_ref(certificate)) : nullptr),
      ip_(std::move(ip)) {
  // At most eight connections are handled at once; a hanging response holds one of these threads
  // until its read ends.
  service_ = g_threaded_socket_service_new(8);
  GInetAddress* loopback = g_inet_address_new_from_string(ip_.c_str());
  if (!loopback || !g_inet_address_get_is_loopback(loopback)) {
    // Tests serve on loopback only.
    if (loopback)
      g_object_unref(loopback);
    ip_ = "127.0.0.1";
    loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  }
  GSocketAddress* address = g_inet_socket_address_new(loopback, static_cast<guint16>(port));
  GSocketAddress* effective = nullptr;
  // With port 0 the system picks the port, so the real one is read back from `effective`. If
  // binding fails, `effective` stays null and port_ keeps its 0.
  g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM,
                                G_SOCKET_PROTOCOL_TCP, nullptr, &effective, nullptr);
  if (effective) {
    port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(effective));
    g_object_unref(effective);
  }
  g_object_unref(address);
  g_object_unref(loopback);
  // The handler is connected before the service starts, so no connection is accepted without it.
  g_signal_connect(service_, "run", G_CALLBACK(OnRun), this);
  g_socket_service_start(service_);
}

LoopbackServer::~LoopbackServer() {
  g_socket_service_stop(service_);
  g_socket_listener_close(G_SOCKET_LISTENER(service_));
  g_object_unref(service_);
  if (certificate_)
    g_object_unref(certificate_);
}

void LoopbackServer::Serve(const std::string& path, Response response) {
  std::lock_guard lock(mutex_);
  responses_[path] = std::move(response);
}

std::string LoopbackServer::Url(const std::string& path) const {
  return std::string(certificate_ ? "https" : "http") + "://" + ip_ + ":" + std::to_string(port_) +
         path;
}

std::vector<std::string> LoopbackServer::Requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> LoopbackServer::RequestsWithMethod() {
  std::lock_guard lock(mutex_);
  return requests_with_method_;
}

gboolean LoopbackServer::OnRun(GThreadedSocketService*,
                               GSocketConnection* connection,
                               GObject*,
                               gpointer self) {
  static_cast<LoopbackServer*>(self)->Handle(connection);
  return TRUE;
}

void LoopbackServer::Handle(GSocketConnection* connection) {
  GSocket* socket = g_socket_connection_get_socket(connection);
  // Blocking reads and writes on this socket fail after ten seconds of waiting, which keeps a
  // silent client from holding the thread for good.
  g_socket_set_timeout(socket, 10);
  GIOStream* stream = G_IO_STREAM(connection);
  GIOStream* tls = nullptr;
  if (certificate_) {
    tls = g_tls_server_connection_new(stream, certificate_, nullptr);
    if (!tls || !g_tls_connection_handshake(G_TLS_CONNECTION(tls), nullptr, nullptr)) {
      if (tls)
        g_object_unref(tls);
      return;  // the client refused our certificate, as it should for an unknown issuer
    }
    stream = tls;
  }
  // Drops the TLS stream on every return below. The plain connection belongs to the service and is
  // not released here, so `tls` is null for HTTP.
  struct Unref {
    GIOStream* s;
    ~Unref() {
      if (s)
        g_object_unref(s);
    }
  } unref{tls};
  GInputStream* in = g_io_stream_get_input_stream(stream);
  GOutputStream* out = g_io_stream_get_output_stream(stream);
  std::string request;
  char buffer[4096];
  // A read may deliver part of the headers or run on into the body, so data is gathered until the
  // blank line shows up.
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    const gssize n = g_input_stream_read(in, buffer, sizeof(buffer), nullptr, nullptr);
    if (n <= 0)
      return;
    request.append(buffer, static_cast<std::size_t>(n));
  }
  // Read a request body to its end: closing with unread data resets the connection, and the
  // client would see a failed POST instead of the answer.
  const auto header_end = request.find("\r\n\r\n") + 4;
  std::size_t body_length = 0;
  // Only these two spellings are recognised. The check against header_end keeps the same text
  // inside a body from being taken for the header.
  for (const char* name : {"\r\nContent-Length:", "\r\ncontent-length:"}) {
    if (const auto at = request.find(name); at != std::string::npos && at < header_end)
      body_length = std::strtoul(request.c_str() + at + std::strlen(name), nullptr, 10);
  }
  // With headers of 120 bytes and a Content-Length of 300, this reads until 420 bytes are held. At
  // most 1 MiB of body is waited for.
  while (request.size() < header_end + std::min<std::size_t>(body_length, 1 << 20)) {
    const gssize n = g_input_stream_read(in, buffer, sizeof(buffer), nullptr, nullptr);
    if (n <= 0)
      break;
    request.append(buffer, static_cast<std::size_t>(n));
  }
  const auto first_space = request.find(' ');
  const auto second_space = request.find(' ', first_space + 1);
  if (first_space == std::string::npos || second_space == std::string::npos)
    return;
  // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, which gives "/a?b=1"; cutting at the '?'
  // leaves "/a", the key that Serve uses.
  std::string path = request.substr(first_space + 1, second_space - first_space - 1);
  if (const auto q = path.find('?'); q != std::string::npos)
    path.resize(q);
  Response response;
  bool found = false;
  {
    // The response is copied out under the lock and sent after it is released, so a slow client
    // does not block the other threads. Requests are logged before the answer, including those
    // that end in 404 or hang.
    std::lock_guard lock(mutex_);
    requests_.push_back(path);
    requests_with_method_.push_back(request.substr(0, first_space) + " " + path);
    if (auto it = responses_.find(path); it != responses_.end()) {
      response = it->second;
      found = true;
    }
  }
  if (!found) {
    response.status = 404;
    response.body = "not found";
    response.content_type = "text/plain";
  }
  if (response.hang) {
    // Wait for the client to give up; the read ends on close or on the socket's timeout.
    while (g_input_stream_read(in, buffer, sizeof(buffer), nullptr, nullptr) > 0) {
    }
    return;
  }
  // The "X" fills the place of the reason phrase. Extra headers must come without a line end,
  // since one is added to each.
  std::string head = "HTTP/1.0 " + std::to_string(response.status) +
                     " X\r\nContent-Type: " + response.content_type +
                     "\r\nContent-Length: " + std::to_string(response.body.size()) +
                     "\r\nConnection: close\r\n";
  for (const auto& h : response.headers)
    head += h + "\r\n";
  head += "\r\n";
  g_output_stream_write_all(out, head.data(), head.size(), nullptr, nullptr, nullptr);
  g_output_stream_write_all(out, response.body.data(), response.body.size(), nullptr, nullptr,
                            nullptr);
  g_io_stream_close(stream, nullptr, nullptr);
}

}  // namespace kelvo::test
