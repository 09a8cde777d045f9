/*
 * Builds X.509 certificate authorities, signs server certificates with them and keeps an authority
 * on disk between runs. Create and CreateFor make a self-signed certificate whose name constraints
 * bound what it can vouch for, while LoadOrCreate reuses a stored pair or replaces it.
 * IssueServerIdentity then signs a certificate for a fresh key with the authority's key, and
 * WriteCaBundle puts the authority's certificate ahead of the system's in one PEM file. OpenSSL
 * failures caught by Check throw std::runtime_error; file failures come back as false or an empty
 * optional.
 */
#include "tools/demo-site/demo_pki.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kelvo::demo {
namespace {

// Where this path does not exist ReadFile gives an empty string, and WriteCaBundle writes the
// authority alone.
constexpr char kSystemBundle[] = "/etc/ssl/certs/ca-certificates.crt";

struct BioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using UniqueBio = std::unique_ptr<BIO, BioDeleter>;
struct ExtensionDeleter {
  void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
};

// Throws because a failure here leaves a half-built certificate that must not reach a caller; the
// smart pointers release it as the exception unwinds.
void Check(bool ok, const char* what) {
  if (!ok)
    throw std::runtime_error(std::string("demo site certificates: ") + what);
}

UniquePkey MakeKey() {
  UniquePkey key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "key generation");
  return key;
}

// `issuer` is the certificate whose key will sign: the certificate itself for an authority, the
// authority for a server certificate. The subject's public key must already be set, since the
// "hash" key identifier is computed from it.
void AddExtension(X509* certificate, const X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, const_cast<X509*>(issuer), certificate, nullptr, nullptr, 0);
  const std::unique_ptr<X509_EXTENSION, ExtensionDeleter> extension(
      X509V3_EXT_conf_nid(nullptr, &context, nid, value));
  Check(extension != nullptr, "extension");
  // X509_add_ext stores a copy, so `extension` still frees its own object; -1 appends, keeping the
  // order of the calls.
  Check(X509_add_ext(certificate, extension.get(), -1) == 1, "adding an extension");
}

// Fills in the parts that authorities and server certificates share. The caller must still set the
// issuer name, add the extensions and sign, in that order, because the signature covers the rest.
UniqueX509 MakeCertificate(const std::string& common_name, EVP_PKEY* subject_key, int days) {
  UniqueX509 certificate(X509_new());
  Check(certificate != nullptr, "certificate");
  // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(certificate.get(), 2);
  // A random serial: certificates made by different runs never share one.
  unsigned char serial[16];
  Check(RAND_bytes(serial, sizeof(serial)) == 1, "serial");
  // With the top bit clear the serial is a positive DER integer of at most 16 bytes; a first byte
  // of 0xFF becomes 0x7F instead of needing a leading zero byte.
  serial[0] &= 0x7F;
  BIGNUM* number = BN_bin2bn(serial, sizeof(serial), nullptr);
  Check(number != nullptr, "serial");
  // The value is copied into the certificate's own serial, so `number` is still ours to free.
  BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get()));
  BN_free(number);
  // Starting an hour back tolerates a peer whose clock runs a little slow. The end is counted from
  // now, so 30 days gives a span of 30 days and one hour.
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), static_cast<long>(days) * 24 * 3600);
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                             0);
  Check(X509_set_pubkey(certificate.get(), subject_key) == 1, "public key");
  return certificate;
}

std::string ReadFile(const std::string& path) {
  return ReadWholeFile(path);
}

}  // namespace

// A missing file and an empty one both give an empty string, so callers cannot tell them apart.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary file lies beside `path`, which keeps the rename within one directory. On failure
// whatever was at `path` stays as it was.
bool WriteFileAtomically(const std::string& path, const std::string& content, mode_t mode) {
  const std::string temporary = path + ".tmp";
  ::unlink(temporary.c_str());
  // O_EXCL refuses an existing file, hence the unlink of a leftover first. `mode` applies from
  // creation, less the umask, so a key file has no moment with wider permissions.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0)
    return false;
  std::size_t written = 0;
  // write may take just part of the data, so the loop goes on from `written`; a result of zero
  // counts as failure rather than looping forever.
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      ::close(fd);
      ::unlink(temporary.c_str());
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  const bool ok = ::fsync(fd) == 0 && ::close(fd) == 0;
  // The rename swaps the file in one step: a reader opening `path` gets the old content or the
  // new, not a mixture.
  if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

namespace {

// No cipher is passed, so the PEM holds the key unencrypted; its protection on disk is the file
// mode.
std::string KeyToPem(EVP_PKEY* key) {
  const UniqueBio bio(BIO_new(BIO_s_mem()));
  Check(bio != nullptr, "memory BIO");
  Check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "key PEM");
  char* data = nullptr;
  // `data` points into the BIO's own memory; the returned string copies it before the BIO is
  // freed.
  const long length = BIO_get_mem_data(bio.get(), &data);
  return {data, static_cast<std::size_t>(length)};
}

std::string CertificateToPem(X509* certificate) {
  const UniqueBio bio(BIO_new(BIO_s_mem()));
  Check(bio != nullptr, "memory BIO");
  Check(PEM_write_bio_X509(bio.get(), certificate) == 1, "certificate PEM");
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio.get(), &data);
  return {data, static_cast<std::size_t>(length)};
}

// True when the certificate is valid now and for at least another day.
bool ValidForAnotherDay(X509* certificate) {
  // A certificate with 23 hours left fails, one with 25 passes. The compare functions return 0 for
  // a time they cannot read, which fails both tests.
  std::time_t tomorrow = std::time(nullptr) + 24 * 3600;
  return X509_cmp_current_time(X509_get0_notBefore(certificate)) < 0 &&
         X509_cmp_time(X509_get0_notAfter(certificate), &tomorrow) > 0;
}

// True when the authority limits host names too (an authority of an earlier build did not, and
// is made anew).
bool LimitsHostNames(X509* certificate) {
  // Null when the extension is absent: the loop is then skipped, the free does nothing and the
  // answer is false.
  NAME_CONSTRAINTS* constraints = static_cast<NAME_CONSTRAINTS*>(
      X509_get_ext_d2i(certificate, NID_name_constraints, nullptr, nullptr));
  bool dns = false;
  for (int i = 0; constraints && i < sk_GENERAL_SUBTREE_num(constraints->permittedSubtrees); ++i)
    dns = dns || sk_GENERAL_SUBTREE_value(constraints->permittedSubtrees, i)->base->type == GEN_DNS;
  NAME_CONSTRAINTS_free(constraints);
  return dns;
}

}  // namespace

// Self-signed: issuer and subject are the same name, and the key that signs is the one certified.
CertificateAuthority CertificateAuthority::Create(const std::string& common_name, int days) {
  UniquePkey key = MakeKey();
  UniqueX509 certificate = MakeCertificate(common_name, key.get(), days);
  X509* cert = certificate.get();
  X509_set_issuer_name(cert, X509_get_subject_name(cert));
  // pathlen:0 lets the authority sign server certificates but no further authority beneath it.
  AddExtension(cert, cert, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
  AddExtension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
  // A kind of name that no constraint names is not limited at all: host names, mail addresses
  // and URIs may only be under the reserved ".invalid", which nobody can be.
  AddExtension(cert, cert, NID_name_constraints,
               "critical,permitted;IP:127.0.0.0/255.0.0.0,permitted;DNS:kelvo-demo.invalid,"
               "permitted;email:kelvo-demo.invalid,permitted;URI:kelvo-demo.invalid");
  AddExtension(cert, cert, NID_subject_key_identifier, "hash");
  // Signing comes last, since a later change to the certificate would invalidate the signature.
  Check(X509_sign(cert, key.get(), EVP_sha256()) > 0, "signing the authority");
  return CertificateAuthority(std::move(key), std::move(certificate));
}

CertificateAuthority CertificateAuthority::CreateFor(const std::string& common_name,
                                                     const std::vector<std::string>& ips,
                                                     int days) {
  Check(!ips.empty(), "an authority for no address");
  // Each kind of name that a constraint names is limited to it: the other kinds get a name under
  // the reserved ".invalid", which nobody can be.
  std::string constraints = "critical";
  for (const auto& ip : ips)
    constraints += ",permitted;IP:" + ip + "/255.255.255.255";
  for (const char* kind : {"DNS", "email", "URI"})
    constraints += std::string(",permitted;") + kind + ":kelvo-demo.invalid";
  UniquePkey key = MakeKey();
  UniqueX509 certificate = MakeCertificate(common_name, key.get(), days);
  X509* cert = certificate.get();
  X509_set_issuer_name(cert, X509_get_subject_name(cert));
  AddExtension(cert, cert, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
  AddExtension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
  AddExtension(cert, cert, NID_name_constraints, constraints.c_str());
  AddExtension(cert, cert, NID_subject_key_identifier, "hash");
  Check(X509_sign(cert, key.get(), EVP_sha256()) > 0, "signing the authority");
  return CertificateAuthority(std::move(key), std::move(certificate));
}

std::optional<CertificateAuthority> CertificateAuthority::FromPem(const std::string& cert_pem,
                                                                  const std::string& key_pem) {
  // The BIOs read the strings in place without copying, so both strings must outlive them.
  const UniqueBio cert_bio(BIO_new_mem_buf(cert_pem.data(), static_cast<int>(cert_pem.size())));
  const UniqueBio key_bio(BIO_new_mem_buf(key_pem.data(), static_cast<int>(key_pem.size())));
  UniqueX509 certificate(cert_bio ? PEM_read_bio_X509(cert_bio.get(), nullptr, nullptr, nullptr)
                                  : nullptr);
  UniquePkey key(key_bio ? PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr)
                         : nullptr);
  // Empty or malformed text leaves a null pointer here; a certificate paired with another key
  // fails the last test.
  if (!certificate || !key || X509_check_private_key(certificate.get(), key.get()) != 1)
    return std::nullopt;
  return CertificateAuthority(std::move(key), std::move(certificate));
}

std::string CertificateAuthority::KeyPem() const {
  return KeyToPem(key_.get());
}

std::optional<CertificateAuthority> CertificateAuthority::LoadOrCreate(const std::string& folder,
                                                                       std::string* error) {
  const std::string cert_path = folder + "/ca.crt";
  const std::string key_path = folder + "/ca.key";
  {
    const std::string cert_pem = ReadFile(cert_path);
    const std::string key_pem = ReadFile(key_path);
    const UniqueBio cert_bio(BIO_new_mem_buf(cert_pem.data(), static_cast<int>(cert_pem.size())));
    const UniqueBio key_bio(BIO_new_mem_buf(key_pem.data(), static_cast<int>(key_pem.size())));
    UniqueX509 certificate(cert_bio ? PEM_read_bio_X509(cert_bio.get(), nullptr, nullptr, nullptr)
                                    : nullptr);
    UniquePkey key(key_bio ? PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr)
                           : nullptr);
    // Failing one of these tests, whether by missing files, a mismatched pair, near expiry or no
    // host name limit, leads to a new authority, and clients must then be given its certificate.
    if (certificate && key && X509_check_private_key(certificate.get(), key.get()) == 1 &&
        ValidForAnotherDay(certificate.get()) && LimitsHostNames(certificate.get())) {
      return CertificateAuthority(std::move(key), std::move(certificate));
    }
  }
  // An existing folder is fine. Just the last path component is created, so the parent must exist.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    if (error)
      *error = "cannot create " + folder + ": " + std::strerror(errno);
    return std::nullopt;
  }
  ::chmod(folder.c_str(), 0700);
  CertificateAuthority ca = Create("Kelvo demo site CA");
  // Two renames are not one step: if the run stops between them, the new key sits beside an old
  // certificate, the pair check fails next time and the authority is made anew.
  if (!WriteFileAtomically(key_path, KeyToPem(ca.key_.get()), 0600) ||
      !WriteFileAtomically(cert_path, ca.CertificatePem(), 0644)) {
    if (error)
      *error = "cannot write the authority into " + folder;
    return std::nullopt;
  }
  return ca;
}

std::string CertificateAuthority::CertificatePem() const {
  return CertificateToPem(certificate_.get());
}

ServerIdentity CertificateAuthority::IssueServerIdentity(const std::string& ip, int days) const {
  return IssueServerIdentity(std::vector<std::string>{ip}, days);
}

ServerIdentity CertificateAuthority::IssueServerIdentity(const std::vector<std::string>& ips,
                                                         int days) const {
  Check(!ips.empty(), "a server certificate needs an address");
  // The subject name is checked as a host name against the authority's constraints by some
  // libraries: it is one the constraints permit.
  return IssueServerIdentity(ips, days, "kelvo-demo.invalid");
}

// The other overloads end up here. The addresses must lie within the authority's permitted ranges,
// because a client checks them against the constraints when it verifies the chain.
ServerIdentity CertificateAuthority::IssueServerIdentity(const std::vector<std::string>& ips,
                                                         int days,
                                                         const std::string& common_name) const {
  Check(!ips.empty(), "a server certificate needs an address");
  std::string names;
  for (const auto& ip : ips)
    names += (names.empty() ? "IP:" : ",IP:") + ip;
  UniquePkey key = MakeKey();
  UniqueX509 certificate = MakeCertificate(common_name, key.get(), days);
  X509* cert = certificate.get();
  X509* issuer = certificate_.get();
  // Must equal the authority's subject name, by which a client finds the issuer.
  X509_set_issuer_name(cert, X509_get_subject_name(issuer));
  AddExtension(cert, issuer, NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(cert, issuer, NID_key_usage, "critical,digitalSignature");
  AddExtension(cert, issuer, NID_ext_key_usage, "serverAuth");
  AddExtension(cert, issuer, NID_subject_alt_name, names.c_str());
  AddExtension(cert, issuer, NID_subject_key_identifier, "hash");
  // Copies the authority's subject key identifier, read through the issuer context; "always" makes
  // a missing one an error, which Check throws.
  AddExtension(cert, issuer, NID_authority_key_identifier, "keyid:always");
  Check(X509_sign(cert, key_.get(), EVP_sha256()) > 0, "signing the server certificate");
  return ServerIdentity{CertificateToPem(cert), KeyToPem(key.get())};
}

bool WriteCaBundle(const std::string& path, const std::string& ca_pem) {
  std::string bundle = ca_pem;
  const std::string system = ReadFile(kSystemBundle);
  if (!system.empty()) {
    // Without this line break the END line of one certificate and the BEGIN line of the next would
    // run together and not parse.
    if (!bundle.empty() && bundle.back() != '\n')
      bundle += '\n';
    bundle += system;
  }
  // Equal content leaves the file and its modification time untouched.
  if (ReadFile(path) == bundle)
    return true;
  return WriteFileAtomically(path, bundle, 0644);
}

}  // namespace kelvo::demo
