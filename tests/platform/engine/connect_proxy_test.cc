// The tunnel secure loads take: one CONNECT per connection, nothing relayed before the trust
// decision for its host and port came back, everything else refused with an answer.
#include "platform/engine/browser/connect_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace kelvo::engine {
namespace {

// Runs the main context until `done` holds or 15 s passed.
bool RunUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    if (!g_main_context_iteration(nullptr, FALSE))
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0)
      close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void Reset() {
    if (fd_ >= 0)
      close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A TCP echo server on 127.0.0.1 for one connection at a time, on a thread of its own.
class EchoServer {
 public:
  EchoServer() : listener_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address = Loopback(0);
    socklen_t size = sizeof(address);
    bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(listener_.get(), 4);
    getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      while (true) {
        Fd peer(accept(listener_.get(), nullptr, nullptr));
        if (peer.get() < 0 || stopping_)
          return;
        ++accepted_;
        char buffer[4096];
        ssize_t n;
        while ((n = read(peer.get(), buffer, sizeof(buffer))) > 0)
          write(peer.get(), buffer, static_cast<size_t>(n));
      }
    });
  }
  ~EchoServer() {
    stopping_ = true;
    shutdown(listener_.get(), SHUT_RDWR);
    thread_.join();
  }
  int port() const { return port_; }
  int accepted() const { return accepted_.load(); }

 private:
  Fd listener_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::thread thread_;
};

// A client of the proxy on a thread of its own (the proxy needs the main context running): it
// sends `request` and reads until `until` was received or the connection ended; with `later`,
// it then waits `pause`, sends that and reads until it came back as well.
class Client {
 public:
  Client(int proxy_port,
         std::string request,
         std::string until,
         std::string later = "",
         std::chrono::milliseconds pause = {})
      : thread_([this,
                 proxy_port,
                 request = std::move(request),
                 until = std::move(until),
                 later = std::move(later),
                 pause] {
          Fd fd(socket(AF_INET, SOCK_STREAM, 0));
          timeval bound{15, 0};
          setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof(bound));
          sockaddr_in address = Loopback(proxy_port);
          if (connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            finished_ = true;
            return;
          }
          std::string got;
          const auto exchange = [&](const std::string& out, const std::string& wanted) {
            write(fd.get(), out.data(), out.size());
            char buffer[4096];
            ssize_t n;
            while (got.find(wanted) == std::string::npos &&
                   (n = read(fd.get(), buffer, sizeof(buffer))) > 0) {
              got.append(buffer, static_cast<size_t>(n));
            }
          };
          exchange(request, until);
          if (!later.empty() && got.find(until) != std::string::npos) {
            std::this_thread::sleep_for(pause);
            exchange(later, until + later);
          }
          received_ = got;
          finished_ = true;
        }) {}
  ~Client() { thread_.join(); }
  bool finished() const { return finished_.load(); }
  // What came back; read once finished() holds.
  const std::string& received() const { return received_; }

 private:
  std::string received_;
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

// A head as long as the proxy reads, still without its end (all of it is read, so the refusal
// is not lost to a reset).
std::string LongHead() {
  std::string head = "CONNECT 127.0.0.1:1 HTTP/1.1\r\nX: ";
  head.resize(ConnectProxy::kMaxHead, 'a');
  return head;
}

// Waits for `done`, up to 15 s, without running the main context (a window thread held by a
// long job).
bool HoldUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

int PortOf(const ConnectProxy& proxy) {
  return std::stoi(proxy.uri().substr(proxy.uri().rfind(':') + 1));
}

TEST(ConnectProxyTest, RequestHeadsNameOneHostAndPortToConnectTo) {
  const struct {
    std::string head;
    bool ok;
    const char* host;
    int port;
  } kCases[] = {
      {"CONNECT games.example.com:443 HTTP/1.1\r\nHost: games.example.com:443", true,
       "games.example.com", 443},
      {"CONNECT 127.0.0.2:51444 HTTP/1.0", true, "127.0.0.2", 51444},
      {"CONNECT [::1]:8443 HTTP/1.1", true, "::1", 8443},
      {"CONNECT ::1:8443 HTTP/1.1", false, "", 0},
      {"CONNECT [games.example.com]:443 HTTP/1.1", false, "", 0},
      {"CONNECT [127.0.0.1]:443 HTTP/1.1", false, "", 0},
      {"CONNECT games.example.com HTTP/1.1", false, "", 0},
      {"CONNECT games.example.com:0 HTTP/1.1", false, "", 0},
      {"CONNECT games.example.com:65536 HTTP/1.1", false, "", 0},
      {"CONNECT :443 HTTP/1.1", false, "", 0},
      {"CONNECT games.example.com:443 HTTP/2", false, "", 0},
      {"CONNECT games.example.com:443", false, "", 0},
      {"CONNECT games.example.com:443 HTTP/1.1 extra", false, "", 0},
      {"CONNECT host;rm:443 HTTP/1.1", false, "", 0},
      {"connect games.example.com:443 HTTP/1.1", false, "", 0},
      {"GET https://games.example.com/ HTTP/1.1", false, "", 0},
      {"", false, "", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.head);
    std::string host = "unchanged";
    int port = -7;
    EXPECT_EQ(ConnectProxy::ParseConnect(c.head, &host, &port), c.ok);
    if (c.ok) {
      EXPECT_EQ(host, c.host);
      EXPECT_EQ(port, c.port);
    }
  }
}

// The bound on setting a tunnel up is short here (1 s): a relay idle for longer stays.
TEST(ConnectProxyTest, NothingIsRelayedBeforeTheDecisionAndThenBothWays) {
  EchoServer server;
  std::vector<std::string> asked;
  std::function<void()> decide;
  ConnectProxy proxy(
      [&](const std::string& host, int port, std::function<void()> done) {
        asked.push_back(host + " " + std::to_string(port));
        decide = std::move(done);
      },
      1);
  ASSERT_TRUE(proxy.Start());
  EXPECT_TRUE(proxy.uri().starts_with("http://127.0.0.1:"));
  const std::string target = "127.0.0.1:" + std::to_string(server.port());
  // The first bytes of the tunnel may come along with the request head.
  Client client(PortOf(proxy),
                "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n\r\nhello",
                "\r\n\r\nhello", " again", std::chrono::milliseconds(2500));
  ASSERT_TRUE(RunUntil([&] { return decide != nullptr; }));
  EXPECT_EQ(asked, std::vector<std::string>{"127.0.0.1 " + std::to_string(server.port())});
  // Held while undecided: the server has not been contacted.
  for (int i = 0; i < 50; ++i)
    g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(server.accepted(), 0);
  std::exchange(decide, nullptr)();
  ASSERT_TRUE(RunUntil([&] { return client.finished(); }));
  EXPECT_EQ(client.received(), "HTTP/1.1 200 Connection established\r\n\r\nhello again");
  EXPECT_EQ(server.accepted(), 1);
  // The client's end closes the tunnel.
  EXPECT_TRUE(RunUntil([&] { return proxy.open_tunnels() == 0; }));
}

// WebKit's own requests that cannot be made end without an answer (libsoup would hand an answer
// to the page as the server's response) and leave their cause for the engine's error report;
// anything else is answered with a refusal. The decision is asked only for what may be relayed.
TEST(ConnectProxyTest, WhatCannotBeRelayedIsClosedOrRefused) {
  EchoServer server;
  int decisions = 0;
  ConnectProxy proxy([&](const std::string&, int, std::function<void()> done) {
    ++decisions;
    done();
  });
  ASSERT_TRUE(proxy.Start());
  // A port that was free a moment ago: nothing listens there.
  int closed_port = 0;
  {
    Fd probe(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address = Loopback(0);
    socklen_t size = sizeof(address);
    bind(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address));
    getsockname(probe.get(), reinterpret_cast<sockaddr*>(&address), &size);
    closed_port = ntohs(address.sin_port);
  }
  const struct {
    const char* name;
    std::string request;
    const char* answer;  // "" for none, the connection just ends
    int decisions;
  } kCases[] = {
      {"a plain request", "GET http://127.0.0.1:1/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
       "HTTP/1.1 405 ", 0},
      {"a target without a port", "CONNECT 127.0.0.1 HTTP/1.1\r\n\r\n", "HTTP/1.1 400 ", 0},
      {"a head that never ends", LongHead(), "HTTP/1.1 400 ", 0},
      {"a server that is not there",
       "CONNECT 127.0.0.1:" + std::to_string(closed_port) + " HTTP/1.1\r\n\r\n", "", 1},
  };
  int expected_decisions = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Client client(PortOf(proxy), c.request, "\r\n\r\n");
    ASSERT_TRUE(RunUntil([&] { return client.finished(); }));
    if (*c.answer)
      EXPECT_TRUE(client.received().starts_with(c.answer)) << client.received();
    else
      EXPECT_EQ(client.received(), "");
    expected_decisions += c.decisions;
    EXPECT_EQ(decisions, expected_decisions);
    EXPECT_TRUE(RunUntil([&] { return proxy.open_tunnels() == 0; }));
  }
  EXPECT_EQ(server.accepted(), 0);
  GQuark domain = 0;
  int code = 0;
  ASSERT_TRUE(proxy.LastFailure("127.0.0.1", closed_port, &domain, &code));
  EXPECT_EQ(domain, G_IO_ERROR);
  EXPECT_EQ(code, G_IO_ERROR_CONNECTION_REFUSED);
  EXPECT_FALSE(proxy.LastFailure("127.0.0.1", 1, &domain, &code)) << "never asked for";

  // A tunnel made later to the same place takes the failure back.
  const std::string target = "127.0.0.1:" + std::to_string(server.port());
  {
    Client refused(PortOf(proxy), "CONNECT " + target + " HTTP/1.1\r\n\r\n", "\r\n\r\n");
    ASSERT_TRUE(RunUntil([&] { return refused.finished(); }));
  }
  EXPECT_FALSE(proxy.LastFailure("127.0.0.1", server.port(), &domain, &code));
}

// Only the decision needs the thread that made the proxy: a relay made goes on while that thread
// is held, however long.
TEST(ConnectProxyTest, ARelayMovesBytesWhileTheMakingThreadIsHeld) {
  EchoServer server;
  bool decided = false;
  ConnectProxy proxy([&](const std::string&, int, std::function<void()> done) {
    done();
    decided = true;
  });
  ASSERT_TRUE(proxy.Start());
  const std::string target = "127.0.0.1:" + std::to_string(server.port());
  // Its second exchange starts a second after the tunnel was made, when this thread is held.
  Client client(PortOf(proxy), "CONNECT " + target + " HTTP/1.1\r\n\r\nping", "\r\n\r\nping",
                " pong", std::chrono::milliseconds(1000));
  ASSERT_TRUE(RunUntil([&] { return decided; }));
  EXPECT_TRUE(HoldUntil([&] { return client.finished(); }));
  EXPECT_EQ(client.received(), "HTTP/1.1 200 Connection established\r\n\r\nping pong");
}

// The engine may end with tunnels relaying and decisions out; an answer that comes after the
// proxy is gone finds nothing, and every client sees its connection end.
TEST(ConnectProxyTest, EndingClosesEveryTunnelAndALateDecisionFindsNothing) {
  EchoServer server;
  std::vector<std::function<void()>> pending;
  auto proxy =
      std::make_unique<ConnectProxy>([&](const std::string&, int port, std::function<void()> done) {
        if (port == server.port())
          done();
        else
          pending.push_back(std::move(done));
      });
  ASSERT_TRUE(proxy->Start());
  // Relaying when the proxy ends.
  Fd relaying(socket(AF_INET, SOCK_STREAM, 0));
  timeval bound{15, 0};
  setsockopt(relaying.get(), SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof(bound));
  sockaddr_in address = Loopback(PortOf(*proxy));
  ASSERT_EQ(connect(relaying.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  const std::string request =
      "CONNECT 127.0.0.1:" + std::to_string(server.port()) + " HTTP/1.1\r\n\r\nping";
  ASSERT_EQ(write(relaying.get(), request.data(), request.size()),
            static_cast<ssize_t>(request.size()));
  ASSERT_TRUE(RunUntil([&] { return server.accepted() == 1; }));
  std::string got;
  char buffer[256];
  ssize_t n = 0;
  while (!got.ends_with("ping") && (n = read(relaying.get(), buffer, sizeof(buffer))) > 0)
    got.append(buffer, static_cast<size_t>(n));
  EXPECT_EQ(got, "HTTP/1.1 200 Connection established\r\n\r\nping");

  Client waiting(PortOf(*proxy), "CONNECT 127.0.0.1:1 HTTP/1.1\r\n\r\n", "\r\n\r\n");
  ASSERT_TRUE(RunUntil([&] { return pending.size() == 1; }));
  EXPECT_EQ(proxy->open_tunnels(), 2u);
  proxy.reset();
  for (auto& done : pending)
    done();
  // Whatever the late answer left on this context runs, and finds nothing.
  for (int i = 0; i < 50; ++i)
    g_main_context_iteration(nullptr, FALSE);
  ASSERT_TRUE(HoldUntil([&] { return waiting.finished(); }));
  EXPECT_EQ(waiting.received(), "");
  // The end of the stream, not the read's time bound.
  EXPECT_EQ(read(relaying.get(), buffer, sizeof(buffer)), 0);
  EXPECT_EQ(server.accepted(), 1);
}

}  // namespace
}  // namespace kelvo::engine
