#include "platform/engine/origin.h"

#include <glib.h>

#include <algorithm>
#include <memory>

#include "platform/engine/cef_string.h"

namespace kelvo::engine {
namespace {

constexpr int kMaxPort = 65535;

bool IsAsciiAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}
char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
// Space, controls and DEL: never part of a scheme or an authority we accept.
bool IsSpaceOrControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u <= 0x20 || u == 0x7F;
}

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    c = Lower(c);
  return out;
}

// A registered name in its ASCII form, lower case; empty when it is not a plain host name.
std::string NormalizeHostName(std::string_view raw) {
  std::string host(raw);
  const bool ascii = std::all_of(host.begin(), host.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) {
    if (!g_utf8_validate(host.data(), static_cast<gssize>(host.size()), nullptr))
      return {};
    std::unique_ptr<gchar, decltype(&g_free)> converted(g_hostname_to_ascii(host.c_str()), g_free);
    if (!converted)
      return {};
    host = converted.get();
  }
  host = LowerAscii(host);
  for (char c : host) {
    // Escapes would decode to another name in a browser; anything else is no host at all.
    if (!(IsAsciiAlpha(c) || IsAsciiDigit(c) || c == '-' || c == '.' || c == '_'))
      return {};
  }
  return host;
}

// "[...]" with hexadecimal digits, colons and dots inside, lower case; empty otherwise.
std::string NormalizeIpv6(std::string_view raw) {
  if (raw.size() < 3 || raw.front() != '[' || raw.back() != ']')
    return {};
  std::string host = LowerAscii(raw);
  for (std::size_t i = 1; i + 1 < host.size(); ++i) {
    const char c = host[i];
    if (!(IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || c == ':' || c == '.'))
      return {};
  }
  return host;
}

// Digits only, at most 65535; leading zeros allowed as browsers allow them. -1 when invalid,
// `fallback` when empty ("host:" means the default port).
int ParsePort(std::string_view digits, int fallback) {
  if (digits.empty())
    return fallback;
  long value = 0;
  for (char c : digits) {
    if (!IsAsciiDigit(c))
      return -1;
    value = value * 10 + (c - '0');
    if (value > kMaxPort)
      return -1;
  }
  return static_cast<int>(value);
}

}  // namespace

int DefaultPortOf(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws")
    return 80;
  if (scheme == "https" || scheme == "wss")
    return 443;
  return -1;
}

Origin Origin::FromUrl(const CefString& url) {
  return FromUrl(url.ToString());
}

Origin Origin::FromUrl(std::string_view url) {
  // Scheme: a letter, then letters, digits, "+", "-", ".", up to ":".
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || !IsAsciiAlpha(url[0]))
    return {};
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = url[i];
    if (!(IsAsciiAlpha(c) || IsAsciiDigit(c) || c == '+' || c == '-' || c == '.'))
      return {};
  }
  const std::string scheme = LowerAscii(url.substr(0, colon));
  const int default_port = DefaultPortOf(scheme);
  if (default_port < 0)
    return {};
  std::string_view rest = url.substr(colon + 1);
  if (!rest.starts_with("//"))
    return {};
  rest.remove_prefix(2);

  // The authority ends where the path, query or fragment begins; browsers read "\" as "/" in
  // these schemes, so it ends there as well.
  const std::size_t end = rest.find_first_of("/\\?#");
  std::string_view authority = rest.substr(0, end);
  for (char c : authority) {
    if (IsSpaceOrControl(c))
      return {};
  }
  // User name and password come before the last "@"; the host follows it.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);

  std::string_view host_part = authority;
  std::string_view port_part;
  bool has_port = false;
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos)
      return {};
    host_part = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':')
        return {};
      port_part = after.substr(1);
      has_port = true;
    }
  } else if (const std::size_t pc = authority.rfind(':'); pc != std::string_view::npos) {
    host_part = authority.substr(0, pc);
    port_part = authority.substr(pc + 1);
    has_port = true;
  }
  const std::string host =
      host_part.starts_with('[') ? NormalizeIpv6(host_part) : NormalizeHostName(host_part);
  if (host.empty())
    return {};
  const int port = has_port ? ParsePort(port_part, default_port) : default_port;
  if (port < 0)
    return {};

  Origin origin;
  origin.scheme_ = scheme;
  origin.host_ = host;
  origin.port_ = port;
  return origin;
}

std::string Origin::Serialize() const {
  if (opaque())
    return {};
  std::string out = scheme_ + "://" + host_;
  if (port_ != DefaultPortOf(scheme_))
    out += ":" + std::to_string(port_);
  return out;
}

bool Origin::IsSameOrigin(const Origin& other) const {
  return !opaque() && !other.opaque() && scheme_ == other.scheme_ && host_ == other.host_ &&
         port_ == other.port_;
}

}  // namespace kelvo::engine
