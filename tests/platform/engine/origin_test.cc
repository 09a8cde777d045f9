// Origins decide which frames are trusted, so every address that a browser reads as another host
// must give another origin here, and nothing opaque may match anything.
#include "platform/engine/origin.h"

#include <gtest/gtest.h>

#include "platform/engine/cef_string.h"
#include "platform/engine/engine_messages.h"

namespace kelvo::engine {
namespace {

TEST(OriginTest, ParsesSchemeHostAndPort) {
  const struct {
    const char* url;
    const char* serialized;  // "" for opaque
    const char* host;
    int port;
  } cases[] = {
      {"https://127.0.0.1:47443/lobby/index.html?x=1", "https://127.0.0.1:47443", "127.0.0.1",
       47443},
      {"HTTPS://Lobby.Example.NET/", "https://lobby.example.net", "lobby.example.net", 443},
      {"https://host:443/a", "https://host", "host", 443},
      {"https://host:0443/a", "https://host", "host", 443},
      {"https://host:/a", "https://host", "host", 443},
      {"http://host:80/a", "http://host", "host", 80},
      {"http://host:443/a", "http://host:443", "host", 443},
      {"https://host:80", "https://host:80", "host", 80},
      {"wss://host/socket", "wss://host", "host", 443},
      {"ws://host:8080", "ws://host:8080", "host", 8080},
      {"http://[::1]:8080/", "http://[::1]:8080", "[::1]", 8080},
      {"http://[::FFFF:7F00:1]/", "http://[::ffff:7f00:1]", "[::ffff:7f00:1]", 80},
      {"https://user:secret@lobby.example.net:8443/", "https://lobby.example.net:8443",
       "lobby.example.net", 8443},
      // The host follows the last "@"; a backslash ends the host as in a browser.
      {"https://lobby.example.net@evil.example/", "https://evil.example", "evil.example", 443},
      {"https://a@lobby.example.net@evil.example/", "https://evil.example", "evil.example", 443},
      {"https://evil.example\\@lobby.example.net/", "https://evil.example", "evil.example", 443},
      {"https://evil.example#@lobby.example.net/", "https://evil.example", "evil.example", 443},
      {"https://evil.example?@lobby.example.net/", "https://evil.example", "evil.example", 443},
      {"https://bücher.example/", "https://xn--bcher-kva.example", "xn--bcher-kva.example", 443},
      // A serialized origin parses back to itself.
      {"https://lobby.example.net:8443", "https://lobby.example.net:8443", "lobby.example.net",
       8443},
      // Opaque.
      {"about:blank", "", "", 0},
      {"data:text/html,<p>x</p>", "", "", 0},
      {"javascript:alert(1)", "", "", 0},
      {"file:///etc/passwd", "", "", 0},
      {"blob:https://lobby.example.net/uuid", "", "", 0},
      {"ftp://lobby.example.net/", "", "", 0},
      {"not a url", "", "", 0},
      {"", "", "", 0},
      {"https:lobby.example.net", "", "", 0},
      {"https:///path", "", "", 0},
      {"https://user@/path", "", "", 0},
      {"https://lob%62y.example.net/", "", "", 0},
      {"https://lobby example.net/", "", "", 0},
      {" https://lobby.example.net/", "", "", 0},
      {"https://lobby.example.net\t/", "", "", 0},
      {"https://host:65536/", "", "", 0},
      {"https://host:-1/", "", "", 0},
      {"https://host:44x/", "", "", 0},
      {"http://[::1/", "", "", 0},
      {"http://[::1]x/", "", "", 0},
      {"http://[::g]/", "", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const Origin o = Origin::FromUrl(std::string_view(c.url));
    EXPECT_EQ(o.Serialize(), c.serialized);
    EXPECT_EQ(o.opaque(), *c.serialized == '\0');
    EXPECT_EQ(o.host(), c.host);
    EXPECT_EQ(o.port(), c.port);
    // The engine's older entry point gives the same answer.
    EXPECT_EQ(OriginOf(c.url), c.serialized);
  }
}

TEST(OriginTest, ComparesExactly) {
  const Origin lobby = Origin::FromUrl(std::string_view("https://lobby.example.net/"));
  const struct {
    const char* url;
    bool same;
  } cases[] = {
      {"https://lobby.example.net/other/page?q#f", true},
      {"https://LOBBY.example.net:443", true},
      {"https://user@lobby.example.net/", true},
      {"http://lobby.example.net/", false},
      {"wss://lobby.example.net/", false},
      {"https://lobby.example.net:8443/", false},
      {"https://lobby.example.net.evil.example/", false},
      {"https://evil-lobby.example.net/", false},
      {"https://lobby.example.ne/", false},
      {"https://example.net/", false},
      {"https://sub.lobby.example.net/", false},
      {"https://lobby.example.net./", false},
      {"https://lobby.example.net@evil.example/", false},
      {"about:blank", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const Origin other = Origin::FromUrl(CefString(c.url));
    EXPECT_EQ(lobby.IsSameOrigin(other), c.same);
    EXPECT_EQ(other.IsSameOrigin(lobby), c.same);
  }
  // Opaque origins match nothing, themselves included.
  const Origin blank = Origin::FromUrl(std::string_view("about:blank"));
  EXPECT_FALSE(blank.IsSameOrigin(blank));
  EXPECT_FALSE(Origin().IsSameOrigin(Origin()));
  EXPECT_FALSE(Origin().IsSameOrigin(lobby));
}

}  // namespace
}  // namespace kelvo::engine
