// The browser side of QueryBrowserProcess (browser_query.h): a socket in a folder only this user
// can enter, given to web processes, on which each web process writes a question and reads its
// answer. Every connection is served by a thread of its own, which calls the handler.
//
// A frame, each way: a 4-byte length (little-endian) and that many bytes. A question's bytes are
// the asking context's origin, a NUL and the question; an answer's are a status byte (1 answered,
// 0 not) and the answer.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kelvo::engine {

class BrowserQueryService {
 public:
  BrowserQueryService() = default;
  ~BrowserQueryService();
  BrowserQueryService(const BrowserQueryService&) = delete;
  BrowserQueryService& operator=(const BrowserQueryService&) = delete;

  // Makes the socket and starts answering; false when that failed (web processes then get no
  // answers).
  bool Start();
  // Stops answering and waits for the threads (a handler still running ends first).
  void Stop();

  // The socket's path and its folder (which a sandboxed web process must be given), or "" before
  // a successful Start.
  const std::string& socket_path() const { return socket_path_; }
  const std::string& folder() const { return folder_; }

 private:
  void Accept();
  void Serve(int fd);

  std::string folder_;
  std::string socket_path_;
  int listener_ = -1;
  int stop_pipe_[2] = {-1, -1};
  std::thread acceptor_;
  std::mutex mutex_;
  bool stopping_ = false;
  std::vector<int> peers_;
  std::vector<std::thread> servers_;
};

}  // namespace kelvo::engine
