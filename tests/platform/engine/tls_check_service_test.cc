// What a web process may ask the browser side to look at: a host and a port, nothing more.
#include "platform/engine/browser/tls_check_service.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvo::engine {
namespace {

TEST(TlsCheckServiceTest, RequestLinesNameOneHostAndPort) {
  const struct {
    std::string line;
    bool ok;
    const char* host;
    int port;
  } kCases[] = {
      {"127.0.0.2 47444", true, "127.0.0.2", 47444},
      {"games.example.com 443", true, "games.example.com", 443},
      {"::1 8443", true, "::1", 8443},
      {"host 65535", true, "host", 65535},
      {"host 1", true, "host", 1},
      {"host 0", false, "", 0},
      {"host 65536", false, "", 0},
      {"host 99999999999", false, "", 0},
      {"host -1", false, "", 0},
      {"host 44a", false, "", 0},
      {"host", false, "", 0},
      {" 443", false, "", 0},
      {"host ", false, "", 0},
      {"two words 443", false, "", 0},
      {"host;rm 443", false, "", 0},
      {"[::1] 443", false, "", 0},
      {"h\xC3\xA9st 443", false, "", 0},
      {std::string(254, 'a') + " 443", false, "", 0},
      {"", false, "", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    std::string host = "unchanged";
    int port = -7;
    EXPECT_EQ(TlsCheckService::ParseRequest(c.line, &host, &port), c.ok);
    if (c.ok) {
      EXPECT_EQ(host, c.host);
      EXPECT_EQ(port, c.port);
    } else {
      EXPECT_EQ(host, "unchanged");
      EXPECT_EQ(port, -7);
    }
  }
}

}  // namespace
}  // namespace kelvo::engine
