/*
 * Runs a libsoup WebSocket server over TLS that sends each message back with its original type.
 * The constructor creates it while a private main context is the thread default, so its sources
 * attach there, and then starts a thread that runs this context's loop. Handlers run on that
 * thread, which is why the handshake count read by tests is atomic. The destructor joins the
 * thread before it touches the server.
 */
#include "tests/platform/engine/webkit/websocket_echo_server.h"

#include <libsoup/soup.h>

namespace kelvo::engine::test {
namespace {

void OnMessage(SoupWebsocketConnection* connection, gint type, GBytes* message, gpointer) {
  soup_websocket_connection_send_message(connection, static_cast<SoupWebsocketDataType>(type),
                                         message);
}

void OnClosed(SoupWebsocketConnection* connection, gpointer) {
  g_object_unref(connection);
}

}  // namespace

WebSocketEchoServer::WebSocketEchoServer(GTlsCertificate* certificate, const std::string& ip)
    : ip_(ip) {
  context_ = g_main_context_new();
  g_main_context_push_thread_default(context_);
  server_ = SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, "tls-certificate", certificate, nullptr));
  soup_server_add_websocket_handler(
      server_, "/echo", nullptr, nullptr,
      +[](SoupServer*, SoupServerMessage*, const char*, SoupWebsocketConnection* connection,
          gpointer self) {
        static_cast<WebSocketEchoServer*>(self)->handshakes_++;
        // The server's own reference ends after this handler, so this one keeps the connection
        // alive until OnClosed releases it.
        g_object_ref(connection);
        g_signal_connect(connection, "message", G_CALLBACK(OnMessage), nullptr);
        g_signal_connect(connection, "closed", G_CALLBACK(OnClosed), nullptr);
      },
      this, nullptr);
  GInetAddress* address = g_inet_address_new_from_string(ip.c_str());
  // Port 0 lets the system choose a free port, which is read back below. If listening fails, port_
  // stays 0 and listening() returns false.
  GSocketAddress* socket_address = g_inet_socket_address_new(address, 0);
  g_object_unref(address);
  GError* error = nullptr;
  if (soup_server_listen(server_, socket_address, SOUP_SERVER_LISTEN_HTTPS, &error)) {
    GSList* listeners = soup_server_get_listeners(server_);
    if (listeners) {
      GSocketAddress* local = g_socket_get_local_address(G_SOCKET(listeners->data), nullptr);
      if (local) {
        port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(local));
        g_object_unref(local);
      }
    }
    g_slist_free(listeners);
  }
  g_clear_error(&error);
  g_object_unref(socket_address);
  g_main_context_pop_thread_default(context_);
  loop_ = g_main_loop_new(context_, FALSE);
  thread_ = g_thread_new("wss-echo", Run, this);
}

WebSocketEchoServer::~WebSocketEchoServer() {
  g_main_loop_quit(loop_);
  g_thread_join(thread_);
  g_main_context_push_thread_default(context_);
  soup_server_disconnect(server_);
  g_object_unref(server_);
  // Dispatches what the disconnect left pending, without blocking, before the context is released.
  while (g_main_context_iteration(context_, FALSE)) {
  }
  g_main_context_pop_thread_default(context_);
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

std::string WebSocketEchoServer::Url() const {
  return "wss://" + ip_ + ":" + std::to_string(port_) + "/echo";
}

gpointer WebSocketEchoServer::Run(gpointer data) {
  auto* self = static_cast<WebSocketEchoServer*>(data);
  g_main_context_push_thread_default(self->context_);
  g_main_loop_run(self->loop_);
  g_main_context_pop_thread_default(self->context_);
  return nullptr;
}

}  // namespace kelvo::engine::test
