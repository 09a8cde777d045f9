// What the network tests share, set up once per test program on first use: a CA of their own
// written as the CA bundle beside the test executable, a loopback HTTPS server with a certificate
// from that CA and the routes below, a second server whose certificate comes from another CA, and
// a private roaming application-data folder (XDG_DATA_HOME) for the identity file.
//
// Routes of the trusted server:
//   /ok                  200 "ok"
//   /status/404, /status/500   that status, body "status"
//   /redirect            302 to /landing, which answers 200 "landed"
//   /gzip                200, body "compressed answer" sent gzip-encoded
//   /set-cookie          200 with the cookie session=abc
//   /download?size=N     200 with N bytes of PatternByte(i)
//   /truncated           announces 100000 bytes, sends 1000 and closes
//   /stall               announces 100000 bytes, sends 100 and then nothing
//   /drip                8000 bytes, 200 every 100 ms (4 s)
//   /silent              reads the request and never answers
//   /zezodarudi/start, /zezodarudi/close   200, empty body
#pragma once

#include <string>

#include "tests/net/tls_test_server.h"

namespace kelvo::testing {

char PatternByte(std::size_t index);

// Registers the routes listed above on `server` (before it starts).
void AddTestRoutes(TlsTestServer& server);

class NetTestBed {
 public:
  static NetTestBed& Get();

  TlsTestServer& server() { return *server_; }
  TlsTestServer& foreign_server() { return *foreign_server_; }
  // The private roaming application-data folder (the value of XDG_DATA_HOME).
  const std::string& app_data() const { return app_data_; }
  // A fresh empty folder below the test bed's scratch folder.
  std::string MakeScratchFolder();

  NetTestBed(const NetTestBed&) = delete;
  NetTestBed& operator=(const NetTestBed&) = delete;
  ~NetTestBed();

 private:
  NetTestBed();

  std::string root_;
  std::string app_data_;
  int scratch_count_ = 0;
  std::unique_ptr<TlsTestServer> server_;
  std::unique_ptr<TlsTestServer> foreign_server_;
};

// Every open file descriptor of this process that names `path` or a path below it.
int CountOpenFilesUnder(const std::string& path);

}  // namespace kelvo::testing
