// Which documents may use the client's privileged page interface (the functions on `window` and
// the page commands): those whose origin is https on the lobby host or the portal host, with
// scheme, host and port compared exactly. Everything else - another port, a host that merely ends
// or begins like ours, http, about:blank, data:, a foreign iframe inside the lobby - is untrusted.
// Shared by both processes: the web process decides with it which frames get the functions, the
// browser process which senders' commands it carries out. A value type, any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/engine/origin.h"

class CefString;

namespace kelvo::page {

// The trusted origins: https://<LobbyHost> and https://<PortalHost> from the build settings.
const kelvo::engine::Origin& LobbyOrigin();
const kelvo::engine::Origin& PortalOrigin();

bool IsTrustedOrigin(const kelvo::engine::Origin& origin);
// For an address or a serialized origin (what a process message reports as its sender).
bool IsTrustedUrl(std::string_view url);
bool IsTrustedUrl(const CefString& url);
inline bool IsTrustedUrl(const std::string& url) {
  return IsTrustedUrl(std::string_view(url));
}
inline bool IsTrustedUrl(const char* url) {
  return IsTrustedUrl(std::string_view(url ? url : ""));
}

}  // namespace kelvo::page
