// A PEM bundle of certificate authorities as one OpenSSL store for the whole process. Decoding a
// certificate whole (its key above all) is what costs: a bundle that carries the system's
// authorities holds well over a hundred of them, and a start of the program meets two or three.
// So the bundle is read once, on a thread of its own, down to each authority's subject only; an
// authority is decoded whole and put into the store the first time a chain asks for its subject,
// as OpenSSL's hashed-folder lookup does with files. Every user of the same bundle file (the HTTP
// client's TLS contexts, the engine's host check) shares one store.
#pragma once

#include <openssl/x509_vfy.h>

#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kelvo::win {

class CaBundleStore {
 public:
  // The process's store for the bundle at `path`, made (and its reading started) by the first
  // caller; never null. A missing or unreadable bundle gives a store that vouches for nobody.
  static std::shared_ptr<CaBundleStore> Shared(const std::string& path);

  explicit CaBundleStore(const std::string& path);
  ~CaBundleStore();
  CaBundleStore(const CaBundleStore&) = delete;
  CaBundleStore& operator=(const CaBundleStore&) = delete;

  // The store, for SSL_CTX_set1_cert_store or a verification of one's own; lives as long as this
  // object (take a reference to keep it longer). Lookups wait for the reading when it is not over.
  X509_STORE* store() const { return store_; }

  // True when `chain` (the server's certificate first, then what it sent along) leads to an
  // authority of the bundle and is valid now for `host` (a DNS name or an IP address) as a TLS
  // server.
  bool VerifiesServer(const std::vector<std::string>& der_chain, const std::string& host) const;

  // How many authorities were decoded whole so far (each at most once).
  std::size_t decoded() const;

 private:
  struct Authority;
  static int LookUpBySubject(X509_LOOKUP* lookup,
                             X509_LOOKUP_TYPE type,
                             const X509_NAME* name,
                             X509_OBJECT* result);
  static std::shared_ptr<std::vector<Authority>> ReadBundle(const std::string& path);
  // Decodes the authorities named `name` into the store; one of them (borrowed) or null.
  X509* Decode(const X509_NAME* name);
  // Waits for the reading.
  std::vector<Authority>& authorities() const;

  X509_STORE* store_ = nullptr;
  X509_LOOKUP_METHOD* method_ = nullptr;
  mutable std::shared_future<std::shared_ptr<std::vector<Authority>>> reading_;
  mutable std::mutex mutex_;  // guards the authorities' decoding
  std::size_t decoded_ = 0;
};

}  // namespace kelvo::win
