// Certificates for the loopback HTTPS server of the network tests and benchmarks: a CA of their
// own and server certificates it issues, made with OpenSSL at run time so that nothing secret or
// expiring is checked in.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace kelvo::testing {

struct PkeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct X509Deleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
using UniquePkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;
using UniqueX509 = std::unique_ptr<X509, X509Deleter>;

// A key and its certificate.
struct KeyAndCertificate {
  UniquePkey key;
  UniqueX509 certificate;
};

// A self-signed CA certificate named `common_name`, valid from an hour ago for a day.
KeyAndCertificate MakeCertificateAuthority(const std::string& common_name);

// A server certificate for the IP address `ip` (subject alternative name), issued by `ca`.
KeyAndCertificate IssueServerCertificate(const KeyAndCertificate& ca, const std::string& ip);

// The certificate in PEM form.
std::string ToPem(const X509& certificate);

}  // namespace kelvo::testing
