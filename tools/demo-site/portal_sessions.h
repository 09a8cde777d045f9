// The portal's logins: a random token per login, handed to the browser as a cookie and kept here
// in memory only, so that every browser profile (every account tab of the client) is logged in
// as its own account.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace kelvo::demo {

inline constexpr char kSessionCookie[] = "kelvo_demo_session";

class PortalSessions {
 public:
  // A new session for `account`; its token.
  std::string Open(const std::string& account);
  // The account of the session that the Cookie header `cookie_header` names, if any.
  std::optional<std::string> AccountOf(const std::string& cookie_header) const;
  // Ends the session that the Cookie header names.
  void Close(const std::string& cookie_header);

 private:
  static std::string TokenIn(const std::string& cookie_header);

  mutable std::mutex mutex_;
  std::map<std::string, std::string> accounts_;  // token -> account
};

}  // namespace kelvo::demo
