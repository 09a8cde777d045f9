// The CA bundle beside the executable, parsed once per engine and off the thread that asks for
// it: the bundle holds the system's authorities too, and reading a hundred and more certificates
// is most of what trusting it costs; the window thread has a window to show meanwhile. Whoever
// needs the parsed bundle first waits for the parse, if it is not over by then.
#pragma once

#include <gio/gio.h>

#include <future>
#include <string>

namespace kelvo::engine {

class TrustBundle {
 public:
  TrustBundle() = default;
  ~TrustBundle();
  TrustBundle(const TrustBundle&) = delete;
  TrustBundle& operator=(const TrustBundle&) = delete;

  // Drops what was parsed before and starts parsing `path` on a thread of its own. A missing file
  // (or none given) leaves nothing to wait for.
  void Start(const std::string& path);
  // True once Start() found a file to parse (whether it parses or not).
  bool present() const { return present_; }
  // The parsed bundle, a borrowed reference; null when there is none or it could not be read.
  GTlsDatabase* Get() const;

 private:
  void Reset();

  bool present_ = false;
  mutable std::future<GTlsDatabase*> parsing_;
  mutable GTlsDatabase* database_ = nullptr;  // counted reference once the parse is collected
};

}  // namespace kelvo::engine
