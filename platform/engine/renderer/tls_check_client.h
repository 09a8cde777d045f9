// The web process's side of the browser's certificate check (browser/tls_check_service.h): before
// a request to an https host this process has not asked about, it asks the browser process and
// waits for the answer, so a host trusted only through the CA bundle is accepted from the first
// request on. Render thread only.
#pragma once

#include <set>
#include <string>

namespace kelvo::engine::renderer {

class TlsCheckClient {
 public:
  // `socket_path` as the browser side gave it; "" asks nothing. `confirmed`: the "host port"
  // lines the browser side already settled for this process's context, never asked about.
  TlsCheckClient(std::string socket_path, std::set<std::string> confirmed = {});
  ~TlsCheckClient();
  TlsCheckClient(const TlsCheckClient&) = delete;
  TlsCheckClient& operator=(const TlsCheckClient&) = delete;

  // Waits, for at most a few seconds, until the browser side looked at the host of `uri` when it
  // is an https address met for the first time. The request goes ahead in any case: without the
  // answer it is checked against the system store alone.
  void BeforeRequest(const char* uri);

 private:
  bool Ask(const std::string& line);

  std::string socket_path_;
  int fd_ = -1;
  std::set<std::string> asked_;  // "host port"
};

}  // namespace kelvo::engine::renderer
