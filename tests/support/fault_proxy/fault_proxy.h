// A TCP proxy on a loopback address in front of a test server, which fails on demand the ways a
// network fails: nobody listening, connections reset, a server that never answers, a 500 answer,
// a page cut off halfway, a certificate nobody vouches for. While it passes, bytes go through
// unchanged (TLS included); the failures that need an HTTP answer or a handshake are made by the
// proxy itself with the identity it is given. The mode holds for connections accepted after it is
// set; connections already passing are cut when the mode changes, as a network that goes down
// cuts them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/demo-site/demo_pki.h"

namespace kelvo::test {

class FaultProxy {
 public:
  enum class Mode {
    kPass,              // bytes go to the server and back
    kRefuse,            // nothing listens: connections are refused
    kReset,             // the connection is taken and reset at once
    kHang,              // taken, read and never answered
    kServerError,       // TLS with `identity`, then "500 Internal Server Error"
    kHalfBody,          // TLS with `identity`, then a 200 page whose body stops halfway
    kWrongCertificate,  // TLS with `wrong_identity`
  };

  struct Options {
    std::string address;  // loopback IPv4 address to listen on
    std::uint16_t port = 0;
    std::string upstream_address;
    std::uint16_t upstream_port = 0;
    kelvo::demo::ServerIdentity identity;        // the certificate the client trusts
    kelvo::demo::ServerIdentity wrong_identity;  // one it does not
  };

  explicit FaultProxy(Options options);
  ~FaultProxy();
  FaultProxy(const FaultProxy&) = delete;
  FaultProxy& operator=(const FaultProxy&) = delete;

  // Starts in kPass. False (with `error`) when the address cannot be listened on.
  bool Start(std::string* error);
  void SetMode(Mode mode);
  // `mode` for the next `connections` connections only, then kPass again (the connections made
  // in `mode` stay as they are).
  void SetModeFor(Mode mode, int connections);
  Mode mode() const { return mode_.load(); }
  // Connections accepted so far, in any mode.
  int accepted() const { return accepted_.load(); }

  static const char* Name(Mode mode);

 private:
  bool Listen(std::string* error);
  void CloseListener();
  void AcceptLoop();
  void Serve(int client, Mode mode, unsigned generation);
  void Pass(int client, unsigned generation);
  void AnswerOverTls(int client, Mode mode);
  bool Stopping(unsigned generation) const;

  Options options_;
  std::atomic<Mode> mode_{Mode::kPass};
  std::atomic<unsigned> generation_{0};  // moves on with every mode change
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::atomic<int> remaining_{0};  // connections left in a SetModeFor mode; 0: none pending
  std::mutex mutex_;
  int listener_ = -1;  // guarded by mutex_
  int wake_[2] = {-1, -1};
  std::thread acceptor_;
  std::vector<std::thread> connections_;  // guarded by mutex_
};

}  // namespace kelvo::test
