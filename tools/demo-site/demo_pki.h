// The demo site's certificates: a certificate authority of its own, kept in a folder of the build
// tree and trusted by the client through the CA bundle beside the executable, and short-lived
// server certificates it issues for loopback addresses.
//
// The authority can only vouch for loopback addresses (a critical name constraint permits
// 127.0.0.0/8, and host names, mail addresses and URIs only under the reserved ".invalid"), so a
// client that trusts it trusts nothing more than the demo site on this machine, even if its key
// leaves the build folder.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::demo {

struct PkeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct X509Deleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
using UniquePkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;
using UniqueX509 = std::unique_ptr<X509, X509Deleter>;

// A certificate and its key in PEM form, as a TLS server takes them.
struct ServerIdentity {
  std::string certificate_pem;
  std::string key_pem;
};

class CertificateAuthority {
 public:
  // A new authority, valid from an hour ago for `days` days.
  static CertificateAuthority Create(const std::string& common_name, int days = 825);
  // A new authority that can vouch for exactly the IPv4 addresses `ips` and for no DNS name,
  // mail address or URI.
  static CertificateAuthority CreateFor(const std::string& common_name,
                                        const std::vector<std::string>& ips,
                                        int days);
  // The authority of a certificate and its key in PEM form; empty when they do not read or do
  // not belong together.
  static std::optional<CertificateAuthority> FromPem(const std::string& certificate_pem,
                                                     const std::string& key_pem);

  // The authority kept in `folder` ("ca.crt" and "ca.key"), made there first when it is missing,
  // unreadable or expires within a day. The folder is private to the user (0700) and the key
  // file too (0600). Empty (with `error` set) when the folder cannot be written.
  static std::optional<CertificateAuthority> LoadOrCreate(const std::string& folder,
                                                          std::string* error);

  std::string CertificatePem() const;
  std::string KeyPem() const;

  // A server certificate for the IPv4 address `ip`, valid from an hour ago for `days` days.
  ServerIdentity IssueServerIdentity(const std::string& ip, int days = 30) const;
  // One certificate for several IPv4 addresses (the lobby's and the portal's).
  ServerIdentity IssueServerIdentity(const std::vector<std::string>& ips, int days = 30) const;
  // The same with a subject name of its own.
  ServerIdentity IssueServerIdentity(const std::vector<std::string>& ips,
                                     int days,
                                     const std::string& common_name) const;

 private:
  CertificateAuthority(UniquePkey key, UniqueX509 certificate)
      : key_(std::move(key)), certificate_(std::move(certificate)) {}

  UniquePkey key_;
  UniqueX509 certificate_;
};

// Writes the CA bundle the client trusts: `ca_pem` followed by the system's bundle when there is
// one (so the client still reaches public sites). Replaces the file atomically and only when its
// content changes. False when it cannot be written.
bool WriteCaBundle(const std::string& path, const std::string& ca_pem);

// Writes `content` to `path` through a temporary file and a rename, with `mode`.
bool WriteFileAtomically(const std::string& path, const std::string& content, mode_t mode);
// The whole file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

}  // namespace kelvo::demo
