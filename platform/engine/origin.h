// Origin: the scheme, host and port of a web address, for deciding whom to trust. Both processes
// use the same rules, so the web process marks a message with exactly the origin the browser
// process later compares.
//
// Only the network schemes a page can come from have an origin here (http, https, ws, wss);
// everything else (about:blank, data:, file:, javascript:, text that is no address) is opaque,
// and an opaque origin is the same as nothing, not even another opaque origin. Comparison is
// exact: no prefix, suffix or substring of a host ever matches.
//
// Parsing is strict where browsers and loose parsers disagree: a host with percent escapes,
// spaces or control characters is opaque; a backslash ends the host as it does in browsers, and
// the host is what follows the last "@" of the authority. A value type, any thread.
#pragma once

#include <string>
#include <string_view>

class CefString;

namespace kelvo::engine {

class Origin {
 public:
  // Opaque.
  Origin() = default;

  // The origin of `url` (an address or a serialized origin such as "https://host:8443").
  static Origin FromUrl(std::string_view url);
  static Origin FromUrl(const std::string& url) { return FromUrl(std::string_view(url)); }
  static Origin FromUrl(const char* url) { return FromUrl(std::string_view(url ? url : "")); }
  static Origin FromUrl(const CefString& url);

  bool opaque() const { return scheme_.empty(); }
  // Lower case. Empty when opaque.
  const std::string& scheme() const { return scheme_; }
  // Lower case, IDN hosts in their ASCII form, IPv6 addresses in brackets. Empty when opaque.
  const std::string& host() const { return host_; }
  // The port in effect: the scheme's default (80 for http and ws, 443 for https and wss) when the
  // address names none. 0 when opaque.
  int port() const { return port_; }

  // "scheme://host" with ":port" only when it is not the scheme's default; "" when opaque.
  std::string Serialize() const;

  // Same scheme, host and port. False when either side is opaque.
  bool IsSameOrigin(const Origin& other) const;

 private:
  std::string scheme_;
  std::string host_;
  int port_ = 0;
};

// The default port of a network scheme ("http" 80, "https" 443, "ws" 80, "wss" 443), else -1.
int DefaultPortOf(std::string_view scheme);

}  // namespace kelvo::engine
