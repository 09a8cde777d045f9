/*
 * Builds short-lived X.509 certificates in memory with OpenSSL. Both public makers follow one
 * path: a fresh P-256 key, an unsigned certificate with subject and public key, then the issuer
 * name, the extensions and, last, the signature. The signature covers all that was set before it,
 * so later changes would invalidate it. Failed checks throw std::runtime_error, and the owning
 * pointers then release whatever was already built.
 */
#include "tests/net/test_pki.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <stdexcept>

namespace kelvo::testing {
namespace {

struct BioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct ExtensionDeleter {
  void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
};

void Check(bool ok, const char* what) {
  if (!ok) {
    throw std::runtime_error(std::string("test certificates: ") + what);
  }
}

UniquePkey MakeKey() {
  UniquePkey key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "key generation");
  return key;
}

// Adds one extension given in OpenSSL's configuration syntax.
void AddExtension(X509* certificate, const X509* issuer, int nid, const char* value) {
  // Values such as "hash" and "keyid:always" are computed from the certificates in this context,
  // so the subject's public key must already be set when an extension is added.
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, const_cast<X509*>(issuer), certificate, nullptr, nullptr, 0);
  const std::unique_ptr<X509_EXTENSION, ExtensionDeleter> extension(
      X509V3_EXT_conf_nid(nullptr, &context, nid, value));
  Check(extension != nullptr, "extension");
  // X509_add_ext stores a copy, so the local extension is still freed here; -1 appends it after
  // the existing ones.
  Check(X509_add_ext(certificate, extension.get(), -1) == 1, "adding an extension");
}

UniqueX509 MakeCertificate(const std::string& common_name, EVP_PKEY* subject_key) {
  // Shared by all certificates of the process, so no two carry the same serial number; atomic
  // because tests may create them on several threads.
  static std::atomic<long> serial{1};
  UniqueX509 certificate(X509_new());
  Check(certificate != nullptr, "certificate");
  // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(certificate.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial++);
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24L * 3600);
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                             0);
  Check(X509_set_pubkey(certificate.get(), subject_key) == 1, "public key");
  return certificate;
}

}  // namespace

KeyAndCertificate MakeCertificateAuthority(const std::string& common_name) {
  KeyAndCertificate ca{MakeKey(), nullptr};
  ca.certificate = MakeCertificate(common_name, ca.key.get());
  X509* cert = ca.certificate.get();
  X509_set_issuer_name(cert, X509_get_subject_name(cert));
  AddExtension(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
  // The identifier must be added before the next line: "keyid:always" takes it from the issuer,
  // which for a self-signed CA is this same certificate.
  AddExtension(cert, cert, NID_subject_key_identifier, "hash");
  AddExtension(cert, cert, NID_authority_key_identifier, "keyid:always");
  Check(X509_sign(cert, ca.key.get(), EVP_sha256()) > 0, "signing the CA");
  return ca;
}

KeyAndCertificate IssueServerCertificate(const KeyAndCertificate& ca, const std::string& ip) {
  KeyAndCertificate server{MakeKey(), nullptr};
  server.certificate = MakeCertificate(ip, server.key.get());
  X509* cert = server.certificate.get();
  X509_set_issuer_name(cert, X509_get_subject_name(ca.certificate.get()));
  AddExtension(cert, ca.certificate.get(), NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(cert, ca.certificate.get(), NID_key_usage, "critical,digitalSignature");
  AddExtension(cert, ca.certificate.get(), NID_ext_key_usage, "serverAuth");
  AddExtension(cert, ca.certificate.get(), NID_subject_alt_name, ("IP:" + ip).c_str());
  AddExtension(cert, ca.certificate.get(), NID_subject_key_identifier, "hash");
  AddExtension(cert, ca.certificate.get(), NID_authority_key_identifier, "keyid:always");
  Check(X509_sign(cert, ca.key.get(), EVP_sha256()) > 0, "signing the server certificate");
  return server;
}

std::string ToPem(const X509& certificate) {
  const std::unique_ptr<BIO, BioDeleter> bio(BIO_new(BIO_s_mem()));
  Check(bio != nullptr, "memory BIO");
  Check(PEM_write_bio_X509(bio.get(), const_cast<X509*>(&certificate)) == 1, "PEM");
  char* data = nullptr;
  // The pointer leads into the BIO's own buffer, which has no closing zero byte, so the string is
  // copied by length before the BIO is freed.
  const long length = BIO_get_mem_data(bio.get(), &data);
  return {data, static_cast<std::size_t>(length)};
}

}  // namespace kelvo::testing
