// Trust beyond the system store: the CA bundle beside the executable. WebKit checks server
// certificates against the system store only; a load that fails for an unknown issuer is checked
// again here, against the bundle, for the same host, and allowed for that host only when the
// chain is complete and valid. Main thread only.
#pragma once

#include <gio/gio.h>

#include <string>

namespace kelvo::engine {

class TlsTrust {
 public:
  TlsTrust() = default;
  ~TlsTrust();
  TlsTrust(const TlsTrust&) = delete;
  TlsTrust& operator=(const TlsTrust&) = delete;

  // Loads the bundle; a missing or unreadable file leaves only the system store.
  void Load(const std::string& bundle_path);
  bool loaded() const { return database_ != nullptr; }

  // True when `certificate` chains to a CA of the bundle and is valid now for `host` as a
  // server.
  bool Verifies(GTlsCertificate* certificate, const std::string& host) const;

 private:
  GTlsDatabase* database_ = nullptr;
};

}  // namespace kelvo::engine
