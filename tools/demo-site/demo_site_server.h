// The local demo site: the lobby pages from a folder and the usage-report service, over HTTPS on a
// loopback address, served by libsoup on a thread of its own. It records every request it
// answered, so that tests can wait for the client's requests and check what it sent.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/demo-site/demo_pki.h"

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _SoupServer SoupServer;
typedef struct _SoupServerMessage SoupServerMessage;
typedef struct _GHashTable GHashTable;

namespace kelvo::demo {

struct DemoRequest {
  std::string method;
  std::string path;
  std::string content_type;
  std::string body;
};

class DemoSiteServer {
 public:
  struct Options {
    std::string address = "127.0.0.1";  // a loopback IPv4 address
    std::uint16_t port = 0;             // 0: any free port
    std::string root;                   // folder of the pages
    ServerIdentity identity;
    bool log = false;  // one line per request on stderr
  };

  explicit DemoSiteServer(Options options);
  ~DemoSiteServer();
  DemoSiteServer(const DemoSiteServer&) = delete;
  DemoSiteServer& operator=(const DemoSiteServer&) = delete;

  // Starts listening and serving. False (with `error` set) when the address is not loopback or
  // the port is taken.
  bool Start(std::string* error);
  // Stops serving and waits for the serving thread. Safe to call twice.
  void Stop();

  std::uint16_t port() const { return port_; }

  // Every request answered so far, in order.
  std::vector<DemoRequest> Requests() const;
  // Waits until `count` requests matching `match` were answered, or `limit` passed.
  bool WaitFor(const std::function<bool(const DemoRequest&)>& match,
               std::size_t count,
               std::chrono::milliseconds limit) const;

 private:
  static void OnRequest(SoupServer* server,
                        SoupServerMessage* message,
                        const char* path,
                        GHashTable* query,
                        void* self);
  void Answer(SoupServerMessage* message, const std::string& method, const std::string& path);

  Options options_;
  std::uint16_t port_ = 0;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  SoupServer* server_ = nullptr;
  std::thread thread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<DemoRequest> requests_;
};

}  // namespace kelvo::demo
