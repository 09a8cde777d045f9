// A small certificate authority for the trust tests: keys, CA and code-signing certificates with
// chosen validity and usage, CRLs, all written as PEM files into a folder.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace kelvo::test {

struct CertOptions {
  bool is_ca = false;
  bool code_signing = true;   // extendedKeyUsage codeSigning (else emailProtection)
  long not_before_days = -1;  // relative to now
  long not_after_days = 365;
};

class Identity {
 public:
  // Self-signed when `issuer` is null.
  Identity(const std::string& name, const Identity* issuer, const CertOptions& options);

  X509* cert() const { return cert_.get(); }
  EVP_PKEY* key() const { return key_.get(); }
  long serial() const { return serial_; }

  // Writes <folder>/<file>.pem (certificate) and <folder>/<file>.key; answers the paths.
  std::string WriteCert(const std::string& path) const;
  std::string WriteKey(const std::string& path) const;
  // A CRL of this (CA) identity revoking the given serials, written to `path`.
  std::string WriteCrl(const std::string& path, const std::vector<long>& revoked) const;

 private:
  struct X509Free {
    void operator()(X509* p) const { X509_free(p); }
  };
  struct KeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  };
  std::unique_ptr<EVP_PKEY, KeyFree> key_;
  std::unique_ptr<X509, X509Free> cert_;
  long serial_ = 0;
};

}  // namespace kelvo::test
