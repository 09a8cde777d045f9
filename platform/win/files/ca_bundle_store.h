// A PEM bundle of certificate authorities as one OpenSSL store for the whole process. Decoding a
// certificate whole (its key above all) is what costs: a bundle that carries the system's
// authorities holds well over a hundred of them, and a start of the program meets two or three.
// So the bundle is read once, on a thread of its own, down to each authority's subject only; an
// authority is decoded whole and put into the store the first time a chain asks for its subject,
// as OpenSSL's hashed-folder lookup does with files. Every user of the same bundle file (the HTTP
// client's TLS contexts, the engine's host check) shares one store.
#pragma once

#include <openssl/x509_vfy.h>

#include <memory>
#include <string>
#include <vector>

namespace kelvo::win {

class CaBundleStore {
 public:
  // The process's store for the bundle at `path`, made (and its reading started) by the first
  // caller, and made anew once the file was replaced or changed; never null. A missing or
  // unreadable bundle gives a store that vouches for nobody.
  static std::shared_ptr<CaBundleStore> Shared(const std::string& path);

  explicit CaBundleStore(const std::string& path);
  // Reads the open bundle file `fd` (and closes it).
  explicit CaBundleStore(int fd);
  ~CaBundleStore();
  CaBundleStore(const CaBundleStore&) = delete;
  CaBundleStore& operator=(const CaBundleStore&) = delete;

  // The store, for SSL_CTX_set1_cert_store or a verification of one's own. Whoever takes a
  // reference of it keeps all it needs alive (its authorities belong to it, not to this object).
  // Lookups wait for the reading when it is not over.
  X509_STORE* store() const { return store_; }

  // True when `chain` (the server's certificate first, then what it sent along) leads to an
  // authority of the bundle and is valid now for `host` (a DNS name or an IP address) as a TLS
  // server.
  bool VerifiesServer(const std::vector<std::string>& der_chain, const std::string& host) const;

  // How many authorities were decoded whole so far (each at most once).
  std::size_t decoded() const;

 private:
  struct Index;
  X509_STORE* store_ = nullptr;
  Index* index_ = nullptr;  // owned by the store's lookup, freed with the store's last reference
  std::string identity_;    // the file as it was when read: device, inode, size, change time
};

}  // namespace kelvo::win
