/*
 * Keeps a map from random session tokens to account names. Opening a session returns its new
 * token; lookup and logout take a raw Cookie header, cut the token out of it and use that as the
 * key. The map is touched only under the mutex, while token making and header parsing run outside
 * it.
 */
#include "tools/demo-site/portal_sessions.h"

#include <openssl/rand.h>

#include <stdexcept>
#include <string_view>

namespace kelvo::demo {

std::string PortalSessions::Open(const std::string& account) {
  unsigned char random[16];
  if (RAND_bytes(random, sizeof random) != 1)
    throw std::runtime_error("no random bytes for a session token");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  // Two digits per byte, high nibble first: 0xA7 becomes "a7", so 16 bytes give 32 characters.
  for (unsigned char byte : random) {
    token += kHex[byte >> 4];
    token += kHex[byte & 15];
  }
  std::lock_guard lock(mutex_);
  accounts_[token] = account;
  return token;
}

std::optional<std::string> PortalSessions::AccountOf(const std::string& cookie_header) const {
  const std::string token = TokenIn(cookie_header);
  if (token.empty())
    return std::nullopt;
  std::lock_guard lock(mutex_);
  const auto found = accounts_.find(token);
  if (found == accounts_.end())
    return std::nullopt;
  return found->second;
}

void PortalSessions::Close(const std::string& cookie_header) {
  const std::string token = TokenIn(cookie_header);
  std::lock_guard lock(mutex_);
  // Erasing an absent key, such as the empty token of a header without our cookie, changes
  // nothing.
  accounts_.erase(token);
}

std::string PortalSessions::TokenIn(const std::string& cookie_header) {
  // "a=1; kelvo_demo_session=...; b=2": the first pair with our name counts.
  std::string_view rest = cookie_header;
  while (!rest.empty()) {
    const auto end = rest.find(';');
    std::string_view pair = rest.substr(0, end);
    // Without a further ';' the rest becomes empty, which ends the loop after this pair.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    while (!pair.empty() && pair.front() == ' ')
      pair.remove_prefix(1);
    const auto equals = pair.find('=');
    if (equals != std::string_view::npos && pair.substr(0, equals) == kSessionCookie)
      return std::string(pair.substr(equals + 1));
  }
  return {};
}

}  // namespace kelvo::demo
