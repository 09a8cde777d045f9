// The CA bundle beside the executable as the host check sees it: the process's one store of it
// (platform/win/files/ca_bundle_store.h), read off the thread that asks for it and shared with
// the HTTP client, which decodes an authority only when a chain leads to it. Whoever needs an
// answer first waits for the reading, if it is not over by then.
#pragma once

#include <gio/gio.h>

#include <future>
#include <memory>
#include <string>

#include "platform/win/files/ca_bundle_store.h"

namespace kelvo::engine {

class TrustBundle {
 public:
  TrustBundle() = default;
  ~TrustBundle();
  TrustBundle(const TrustBundle&) = delete;
  TrustBundle& operator=(const TrustBundle&) = delete;

  // Drops the bundle taken before and takes the one at `path`. A missing file (or none given)
  // leaves nothing to look with. With a bundle, what the host check's connections load on first
  // use (the proxy resolver and its modules, the TLS backend) is loaded now on a thread of its
  // own, not by the first check on the window thread.
  void Start(const std::string& path);
  // True once Start() found a file (whether it holds authorities or not).
  bool present() const { return store_ != nullptr; }
  // True when `certificate` (with the issuers it came with) chains to an authority of the bundle
  // and is valid now for `host` as a server.
  bool Verifies(GTlsCertificate* certificate, const std::string& host) const;

 private:
  std::shared_ptr<win::CaBundleStore> store_;
  std::future<void> warming_;
};

}  // namespace kelvo::engine
