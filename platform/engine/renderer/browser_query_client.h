// The web process's side of QueryBrowserProcess (browser_query.h): one connection to the browser
// side's socket, made when first needed and made again after it broke. Render thread only.
#pragma once

#include <optional>
#include <string>

namespace kelvo::engine::renderer {

class BrowserQueryClient {
 public:
  // `socket_path` as the browser side gave it; "" asks nothing.
  explicit BrowserQueryClient(std::string socket_path) : socket_path_(std::move(socket_path)) {}
  ~BrowserQueryClient();
  BrowserQueryClient(const BrowserQueryClient&) = delete;
  BrowserQueryClient& operator=(const BrowserQueryClient&) = delete;

  // Asks on behalf of a context of `origin`; nullopt without an answer in time.
  std::optional<std::string> Ask(const std::string& origin, const std::string& question);

 private:
  bool Connect();
  void Drop();

  std::string socket_path_;
  int fd_ = -1;
};

}  // namespace kelvo::engine::renderer
