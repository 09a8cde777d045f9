/*
 * Creates throwaway P-256 keys and X.509 certificates with OpenSSL, and writes them and signed
 * CRLs as PEM files. An Identity is complete once constructed and can then issue others, which
 * read its subject, key identifier and private key, so issuers have to be built first. The writing
 * methods return the path they were given, so they can be used inside other calls.
 */
#include "tests/platform/win/files/test_pki.h"

#include <atomic>
#include <cstdio>

#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace kelvo::test {
namespace {

// Shared by all identities, so serials are unique within the process: 1000, 1001 and so on.
// WriteCrl relies on this, as a CRL names certificates by serial.
std::atomic<long> g_next_serial{1000};

// Builds the extension from OpenSSL's configuration text. The context supplies the two
// certificates from which values such as "hash" and "keyid" are worked out. X509_add_ext stores a
// copy, so ext is still freed here.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext != nullptr) {
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
}

}  // namespace

Identity::Identity(const std::string& name, const Identity* issuer, const CertOptions& options)
    : key_(EVP_EC_gen("P-256")), cert_(X509_new()), serial_(g_next_serial++) {
  X509* cert = cert_.get();
  // Versions are encoded from zero: 2 means X.509 v3, which extensions require.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial_);
  // Offsets are in seconds from now: the default of -1 day gives -86400, so a new certificate is
  // already valid.
  X509_gmtime_adj(X509_getm_notBefore(cert), options.not_before_days * 86400L);
  X509_gmtime_adj(X509_getm_notAfter(cert), options.not_after_days * 86400L);
  X509_set_pubkey(cert, key_.get());
  X509_NAME* subject = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1, 0);
  // A self-signed certificate is its own issuer, so its subject must be filled in before it is
  // copied as the issuer name.
  X509* issuer_cert = issuer ? issuer->cert() : cert;
  X509_set_issuer_name(cert, X509_get_subject_name(issuer_cert));
  // The order matters for a self-signed certificate: the authority key identifier is copied from
  // the subject key identifier added here, which in turn is a hash of the public key set above.
  AddExtension(cert, issuer_cert, NID_subject_key_identifier, "hash");
  AddExtension(cert, issuer_cert, NID_authority_key_identifier, "keyid:always");
  if (options.is_ca) {
    AddExtension(cert, issuer_cert, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert, issuer_cert, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(cert, issuer_cert, NID_basic_constraints, "CA:FALSE");
    AddExtension(cert, issuer_cert, NID_key_usage, "critical,digitalSignature");
    AddExtension(cert, issuer_cert, NID_ext_key_usage,
                 options.code_signing ? "codeSigning" : "emailProtection");
  }
  // Signing comes last because the signature covers every field set before it.
  X509_sign(cert, issuer ? issuer->key() : key_.get(), EVP_sha256());
}

std::string Identity::WriteCert(const std::string& path) const {
  FILE* out = std::fopen(path.c_str(), "w");
  if (out != nullptr) {
    PEM_write_X509(out, cert_.get());
    std::fclose(out);
  }
  return path;
}

std::string Identity::WriteKey(const std::string& path) const {
  FILE* out = std::fopen(path.c_str(), "w");
  if (out != nullptr) {
    PEM_write_PrivateKey(out, key_.get(), nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(out);
  }
  return path;
}

std::string Identity::WriteCrl(const std::string& path, const std::vector<long>& revoked) const {
  X509_CRL* crl = X509_CRL_new();
  // Also counted from zero: 1 means a v2 CRL.
  X509_CRL_set_version(crl, 1);
  X509_CRL_set_issuer_name(crl, X509_get_subject_name(cert_.get()));
  // Issued a day ago and due for renewal in 30 days, so the CRL is current when a test uses it.
  ASN1_TIME* last = ASN1_TIME_adj(nullptr, time(nullptr), -1, 0);
  ASN1_TIME* next = ASN1_TIME_adj(nullptr, time(nullptr), 30, 0);
  X509_CRL_set1_lastUpdate(crl, last);
  X509_CRL_set1_nextUpdate(crl, next);
  for (long serial : revoked) {
    X509_REVOKED* entry = X509_REVOKED_new();
    ASN1_INTEGER* number = ASN1_INTEGER_new();
    ASN1_INTEGER_set(number, serial);
    X509_REVOKED_set_serialNumber(entry, number);
    X509_REVOKED_set_revocationDate(entry, last);
    // The CRL takes ownership of entry, while the serial was copied into it, so only number is
    // freed.
    X509_CRL_add0_revoked(crl, entry);
    ASN1_INTEGER_free(number);
  }
  X509_CRL_sort(crl);
  X509_CRL_sign(crl, key_.get(), EVP_sha256());
  FILE* out = std::fopen(path.c_str(), "w");
  if (out != nullptr) {
    PEM_write_X509_CRL(out, crl);
    std::fclose(out);
  }
  ASN1_TIME_free(last);
  ASN1_TIME_free(next);
  X509_CRL_free(crl);
  return path;
}

}  // namespace kelvo::test
