/*
 * Checks which addresses count as trusted by running a table of URLs through IsTrustedUrl. The
 * cases are built from the configured lobby and portal hosts, so they hold for whatever hosts the
 * build uses. Most are look-alikes that contain the real host in the wrong place, such as in the
 * path, the query or a longer name.
 */
#include "src/renderer/page_trust.h"

#include <string>

#include <gtest/gtest.h>

#include "build_settings.h"

namespace {

std::string Https(const std::string& host_and_path) {
  return "https://" + host_and_path;
}

// Splits "host:port" from the settings, so that look-alikes can be made from the real values.
std::pair<std::string, std::string> HostAndPort(const char* setting) {
  const std::string text = setting;
  // The last colon separates the port. Without one the port is empty, which the cases below allow
  // for.
  const auto colon = text.rfind(':');
  if (colon == std::string::npos)
    return {text, ""};
  return {text.substr(0, colon), text.substr(colon + 1)};
}

TEST(PageTrust, OnlyHttpsOnTheLobbyOrPortalHostIsTrusted) {
  const auto [lobby_host, lobby_port] = HostAndPort(kelvo::settings::LobbyHost);
  const std::string lobby = kelvo::settings::LobbyHost;
  const std::string portal = kelvo::settings::PortalHost;
  // Picks a port that surely differs from the lobby's: 1, or 2 if the lobby itself uses 1.
  const std::string other_port = lobby_host + ":" + (lobby_port == "1" ? "2" : "1");
  struct Case {
    std::string url;
    bool trusted;
  } cases[] = {
      {Https(lobby + "/"), true},
      {Https(lobby + "/games/list.html?x=1#top"), true},
      {Https(portal + "/login"), true},
      {"HTTPS://" + lobby + "/", true},
      {Https(lobby), true},  // a serialized origin, as messages report it
      {"http://" + lobby + "/", false},
      {"wss://" + lobby + "/", false},
      {Https(other_port + "/"), false},
      {Https(lobby_host + "/"), lobby_port.empty() || lobby_port == "443"},
      {Https(lobby_host + ".evil.example" + (lobby_port.empty() ? "" : ":" + lobby_port) + "/"),
       false},
      {Https("evil" + lobby + "/"), false},
      {Https("user@evil.example/" + lobby), false},
      {Https("evil.example/?" + lobby), false},
      {Https("evil.example\\@" + lobby + "/"), false},
      {"about:blank", false},
      {"data:text/html,<p>" + lobby, false},
      {"javascript:alert(1)", false},
      {"file:///" + lobby, false},
      {"", false},
      {Https("ads.example/frame.html"), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kelvo::page::IsTrustedUrl(c.url), c.trusted) << c.url;
}

}  // namespace
