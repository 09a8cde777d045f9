// WebSocket connections are made by the network process, out of sight of the hold every other
// request of a page passes (send-request, tls_check_client.h): a game server trusted only through
// the CA bundle would fail its first handshake. So the page's WebSocket constructor is wrapped, in
// every frame before its first script: a wss address met for the first time is looked at by the
// browser side first, exactly as a page load to that host would be, and then the socket is made
// by WebKit's own constructor. The wrapper is a proxy of the original (prototype, constants,
// instanceof and subclasses stay as they were); the function that asks is held by the proxy's
// handler alone, out of every page script's reach. Render thread only.
#pragma once

#include <webkit2/webkit-web-extension.h>

#include <functional>

namespace kelvo::engine::renderer {

// Called with "https://host:port/" for each secure socket address, before the socket is made.
using SocketCheck = std::function<void(const char* https_origin)>;

// Wraps the WebSocket constructor of the document `frame` shows now in `world`. `check` must
// outlive the document (it is the web process's own check).
void GuardWebSockets(WebKitFrame* frame, WebKitScriptWorld* world, const SocketCheck* check);

}  // namespace kelvo::engine::renderer
