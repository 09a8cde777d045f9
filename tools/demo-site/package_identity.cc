#include "tools/demo-site/package_identity.h"

#include <arpa/inet.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>

#include "tools/demo-site/demo_pki.h"

namespace kelvo::demo {
namespace {

constexpr int kDays = 3650;
constexpr std::time_t kRenewBefore = 60L * 24 * 3600;
// Under the name the authority permits, which nobody can own: libraries that check the subject
// name against the authority's constraints find it in order.
constexpr char kServerName[] = "kelvo-demo.invalid";

struct BioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct NamesDeleter {
  void operator()(GENERAL_NAMES* names) const { GENERAL_NAMES_free(names); }
};

UniqueX509 ReadCertificate(const std::string& pem) {
  const std::unique_ptr<BIO, BioDeleter> bio(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  return UniqueX509(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

// The IPv4 addresses a certificate names, sorted.
std::vector<std::string> AddressesOf(X509* certificate) {
  std::vector<std::string> ips;
  const std::unique_ptr<GENERAL_NAMES, NamesDeleter> names(static_cast<GENERAL_NAMES*>(
      X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr)));
  for (int i = 0; names && i < sk_GENERAL_NAME_num(names.get()); ++i) {
    const GENERAL_NAME* name = sk_GENERAL_NAME_value(names.get(), i);
    if (name->type != GEN_IPADD || ASN1_STRING_length(name->d.iPAddress) != 4) {
      ips.emplace_back("?");
      continue;
    }
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, ASN1_STRING_get0_data(name->d.iPAddress), text, sizeof(text));
    ips.emplace_back(text);
  }
  std::sort(ips.begin(), ips.end());
  return ips;
}

bool ValidLongEnough(X509* certificate) {
  std::time_t renew = std::time(nullptr) + kRenewBefore;
  return X509_cmp_current_time(X509_get0_notBefore(certificate)) < 0 &&
         X509_cmp_time(X509_get0_notAfter(certificate), &renew) > 0;
}

// True when the folder already holds a usable identity for `ips`.
bool Usable(const std::string& folder, std::vector<std::string> ips) {
  const auto ca = CertificateAuthority::FromPem(ReadWholeFile(folder + "/ca.crt"),
                                                ReadWholeFile(folder + "/ca.key"));
  const std::string server_pem = ReadWholeFile(folder + "/server.crt");
  const auto server =
      CertificateAuthority::FromPem(server_pem, ReadWholeFile(folder + "/server.key"));
  if (!ca || !server)
    return false;
  const UniqueX509 ca_cert = ReadCertificate(ca->CertificatePem());
  const UniqueX509 server_cert = ReadCertificate(server_pem);
  if (!ca_cert || !server_cert || !ValidLongEnough(ca_cert.get()) ||
      !ValidLongEnough(server_cert.get()))
    return false;
  EVP_PKEY* issuer_key = X509_get0_pubkey(ca_cert.get());
  if (issuer_key == nullptr || X509_verify(server_cert.get(), issuer_key) != 1)
    return false;
  char name[64] = {};
  X509_NAME_get_text_by_NID(X509_get_subject_name(server_cert.get()), NID_commonName, name,
                            sizeof(name));
  std::sort(ips.begin(), ips.end());
  return std::string(name) == kServerName && AddressesOf(server_cert.get()) == ips;
}

}  // namespace

bool MakePackageIdentity(const std::string& folder,
                         const std::vector<std::string>& ips,
                         const std::string& bundle,
                         std::string* error) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = "cannot create " + folder + ": " + std::strerror(errno);
    return false;
  }
  ::chmod(folder.c_str(), 0700);
  if (!Usable(folder, ips)) {
    const CertificateAuthority ca =
        CertificateAuthority::CreateFor("Kelvo demo package CA", ips, kDays);
    const ServerIdentity server = ca.IssueServerIdentity(ips, kDays, kServerName);
    if (!WriteFileAtomically(folder + "/ca.key", ca.KeyPem(), 0600) ||
        !WriteFileAtomically(folder + "/ca.crt", ca.CertificatePem(), 0644) ||
        !WriteFileAtomically(folder + "/server.key", server.key_pem, 0600) ||
        !WriteFileAtomically(folder + "/server.crt", server.certificate_pem, 0644)) {
      *error = "cannot write the certificates into " + folder;
      return false;
    }
  }
  const auto ca = CertificateAuthority::FromPem(ReadWholeFile(folder + "/ca.crt"),
                                                ReadWholeFile(folder + "/ca.key"));
  if (!ca || !WriteCaBundle(bundle, ca->CertificatePem())) {
    *error = "cannot write " + bundle;
    return false;
  }
  return true;
}

}  // namespace kelvo::demo
