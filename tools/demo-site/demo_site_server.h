// The local demo site: the lobby pages from a folder, the usage-report service and the demo
// installer on one loopback address, and optionally the game portal (login, registration and a
// small game) on a second one, served over HTTPS by libsoup on a thread of its own. It records
// every request it answered, so that tests can wait for the client's requests and check what it
// sent, and can write them to a log file as JSON lines.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/demo-site/demo_pki.h"
#include "tools/demo-site/portal_sessions.h"

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _SoupServer SoupServer;
typedef struct _SoupServerMessage SoupServerMessage;
typedef struct _GHashTable GHashTable;

namespace kelvo::demo {

class RequestLog;

struct DemoRequest {
  std::int64_t time_ms = 0;  // since the epoch
  std::string host;          // the Host header
  std::string method;
  std::string path;
  std::string query;   // raw, without "?"
  std::string cookie;  // the Cookie header
  std::string content_type;
  std::string body;
};

// The demo games, as the lobby lists them and the portal serves them under /game/<index>.
inline constexpr const char* kDemoGames[] = {"星海征途", "龙城传说", "三国群英",
                                             "仙剑奇缘", "霸业天下", "神域之门"};

class DemoSiteServer {
 public:
  struct Options {
    std::string address = "127.0.0.1";  // a loopback IPv4 address
    std::uint16_t port = 0;             // 0: any free port
    std::string root;                   // folder of the lobby pages
    ServerIdentity identity;            // must cover both addresses when the portal is served
    bool log = false;                   // one line per request on stderr
    // The portal on a listener of its own; no portal when the address is empty.
    std::string portal_address;
    std::uint16_t portal_port = 0;
    std::string portal_root;  // folder of the portal's page templates
    // The signed installer served as /download/kelvo-demo-update.run (404 when empty or missing).
    std::string installer;
    // Every request as a JSON line appended to this file; none when empty.
    std::string log_file;
    // The portal's address as the pages name it ("host:port"), when clients reach it through
    // something else than the listener (a proxy); empty: the listener's own.
    std::string public_portal_host;
  };

  explicit DemoSiteServer(Options options);
  ~DemoSiteServer();
  DemoSiteServer(const DemoSiteServer&) = delete;
  DemoSiteServer& operator=(const DemoSiteServer&) = delete;

  // Starts listening and serving. False (with `error` set) when an address is not loopback, a
  // port is taken or the log file cannot be opened.
  bool Start(std::string* error);
  // Stops serving and waits for the serving thread. Safe to call twice.
  void Stop();

  std::uint16_t port() const { return port_; }
  std::uint16_t portal_port() const { return portal_port_; }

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
  bool Listen(const std::string& address, std::uint16_t port, std::uint16_t* bound, void* error);
  bool CameToPortal(SoupServerMessage* message) const;
  void Answer(SoupServerMessage* message, const DemoRequest& request);
  void AnswerLobby(SoupServerMessage* message, const DemoRequest& request);
  void AnswerPortal(SoupServerMessage* message, const DemoRequest& request);
  void ServeFile(SoupServerMessage* message, const std::string& file, const char* type);
  void ServeGame(SoupServerMessage* message, const DemoRequest& request, std::size_t game);
  void OpenSession(SoupServerMessage* message, const std::string& account);
  std::string PortalHost() const;

  Options options_;
  std::uint16_t port_ = 0;
  std::uint16_t portal_port_ = 0;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  SoupServer* server_ = nullptr;
  std::thread thread_;
  std::unique_ptr<RequestLog> log_file_;
  PortalSessions sessions_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<DemoRequest> requests_;
};

}  // namespace kelvo::demo
