#include "platform/win/files/ca_bundle_store.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <iterator>
#include <map>
#include <utility>

namespace kelvo::win {

struct CaBundleStore::Authority {
  std::string der;
  X509_NAME* subject = nullptr;  // owned
  X509* decoded = nullptr;       // a reference of its own once decoded
  Authority() = default;
  Authority(Authority&& other) noexcept
      : der(std::move(other.der)),
        subject(std::exchange(other.subject, nullptr)),
        decoded(std::exchange(other.decoded, nullptr)) {}
  Authority(const Authority&) = delete;
  Authority& operator=(const Authority&) = delete;
  ~Authority() {
    X509_NAME_free(subject);
    X509_free(decoded);
  }
};

namespace {

constexpr char kBegin[] = "-----BEGIN CERTIFICATE-----";
constexpr char kEnd[] = "-----END CERTIFICATE-----";

// The DER of one PEM block's base64 text; empty when it does not decode.
std::string DecodeBase64(const std::string& text) {
  std::string der(text.size(), '\0');
  EVP_ENCODE_CTX* context = EVP_ENCODE_CTX_new();
  if (context == nullptr)
    return {};
  int length = 0;
  int tail = 0;
  EVP_DecodeInit(context);
  const bool ok =
      EVP_DecodeUpdate(context, reinterpret_cast<unsigned char*>(der.data()), &length,
                       reinterpret_cast<const unsigned char*>(text.data()),
                       static_cast<int>(text.size())) >= 0 &&
      EVP_DecodeFinal(context, reinterpret_cast<unsigned char*>(der.data()) + length, &tail) == 1;
  EVP_ENCODE_CTX_free(context);
  if (!ok)
    return {};
  der.resize(static_cast<std::size_t>(length + tail));
  return der;
}

// Steps into the DER element at `p` (a SEQUENCE or another constructed one); false when it is not
// one or runs past `end`.
bool Enter(const unsigned char*& p, const unsigned char* end, int* tag, long* length) {
  int xclass = 0;
  const int flags = ASN1_get_object(&p, length, tag, &xclass, end - p);
  return (flags & 0x80) == 0 && *length <= end - p;
}

// Skips the DER element at `p`.
bool Skip(const unsigned char*& p, const unsigned char* end) {
  int tag = 0;
  long length = 0;
  if (!Enter(p, end, &tag, &length))
    return false;
  p += length;
  return true;
}

// The subject of a DER certificate, decoded as a name alone (which costs little, unlike its key).
X509_NAME* SubjectOf(const std::string& der) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  const unsigned char* end = p + der.size();
  int tag = 0;
  long length = 0;
  // Certificate ::= SEQUENCE { tbsCertificate SEQUENCE { [0] version OPTIONAL, serialNumber,
  // signature, issuer, validity, subject, ... }, ... }
  if (!Enter(p, end, &tag, &length) || tag != V_ASN1_SEQUENCE || !Enter(p, end, &tag, &length) ||
      tag != V_ASN1_SEQUENCE)
    return nullptr;
  end = p + length;
  if (p < end && *p == 0xA0 && !Skip(p, end))  // version
    return nullptr;
  for (int field = 0; field < 4; ++field) {  // serial, signature, issuer, validity
    if (!Skip(p, end))
      return nullptr;
  }
  return d2i_X509_NAME(nullptr, &p, end - p);
}

}  // namespace

std::shared_ptr<std::vector<CaBundleStore::Authority>> CaBundleStore::ReadBundle(
    const std::string& path) {
  auto authorities = std::make_shared<std::vector<CaBundleStore::Authority>>();
  std::ifstream file(path, std::ios::binary);
  if (!file)
    return authorities;
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::size_t at = 0;
  while ((at = text.find(kBegin, at)) != std::string::npos) {
    const std::size_t body = at + sizeof(kBegin) - 1;
    const std::size_t stop = text.find(kEnd, body);
    if (stop == std::string::npos)
      break;
    at = stop + sizeof(kEnd) - 1;
    CaBundleStore::Authority authority;
    authority.der = DecodeBase64(text.substr(body, stop - body));
    authority.subject = authority.der.empty() ? nullptr : SubjectOf(authority.der);
    if (authority.subject != nullptr)
      authorities->push_back(std::move(authority));
  }
  ERR_clear_error();
  return authorities;
}

std::shared_ptr<CaBundleStore> CaBundleStore::Shared(const std::string& path) {
  // One store per bundle file for the life of the process's users: the point is to read it once.
  static std::mutex mutex;
  static std::map<std::string, std::weak_ptr<CaBundleStore>> stores;
  std::lock_guard lock(mutex);
  std::weak_ptr<CaBundleStore>& slot = stores[path];
  std::shared_ptr<CaBundleStore> store = slot.lock();
  if (!store) {
    store = std::make_shared<CaBundleStore>(path);
    slot = store;
  }
  return store;
}

CaBundleStore::CaBundleStore(const std::string& path)
    : store_(X509_STORE_new()), method_(X509_LOOKUP_meth_new("kelvo CA bundle")) {
  reading_ = std::async(std::launch::async, ReadBundle, path).share();
  if (store_ == nullptr || method_ == nullptr)
    return;
  // As libcurl sets up its own store: an authority of the bundle may be an intermediate one.
  X509_STORE_set_flags(store_, X509_V_FLAG_PARTIAL_CHAIN);
  X509_LOOKUP_meth_set_get_by_subject(method_, &CaBundleStore::LookUpBySubject);
  X509_LOOKUP* lookup = X509_STORE_add_lookup(store_, method_);
  if (lookup != nullptr)
    X509_LOOKUP_set_method_data(lookup, this);
}

CaBundleStore::~CaBundleStore() {
  if (reading_.valid())
    reading_.wait();
  X509_STORE_free(store_);
  X509_LOOKUP_meth_free(method_);
}

std::vector<CaBundleStore::Authority>& CaBundleStore::authorities() const {
  return *reading_.get();
}

std::size_t CaBundleStore::decoded() const {
  std::lock_guard lock(mutex_);
  return decoded_;
}

X509* CaBundleStore::Decode(const X509_NAME* name) {
  std::vector<Authority>& all = authorities();
  std::lock_guard lock(mutex_);
  X509* found = nullptr;
  for (Authority& authority : all) {
    if (X509_NAME_cmp(authority.subject, name) != 0)
      continue;
    if (authority.decoded == nullptr) {
      const auto* p = reinterpret_cast<const unsigned char*>(authority.der.data());
      X509* certificate = d2i_X509(nullptr, &p, static_cast<long>(authority.der.size()));
      if (certificate == nullptr)
        continue;
      // A copy already in the store (another path to it) is fine.
      X509_STORE_add_cert(store_, certificate);
      authority.decoded = certificate;
      ++decoded_;
    }
    if (found == nullptr)
      found = authority.decoded;
  }
  ERR_clear_error();
  return found;
}

int CaBundleStore::LookUpBySubject(X509_LOOKUP* lookup,
                                   X509_LOOKUP_TYPE type,
                                   const X509_NAME* name,
                                   X509_OBJECT* result) {
  auto* self = static_cast<CaBundleStore*>(X509_LOOKUP_get_method_data(lookup));
  if (self == nullptr || type != X509_LU_X509 || name == nullptr || result == nullptr)
    return 0;
  X509* certificate = self->Decode(name);
  if (certificate == nullptr || X509_OBJECT_set1_X509(result, certificate) != 1)
    return 0;
  // The result borrows the authority's reference, as OpenSSL's own lookups hand over the store's:
  // the caller takes a reference of its own from it.
  X509_free(certificate);
  return 1;
}

bool CaBundleStore::VerifiesServer(const std::vector<std::string>& der_chain,
                                   const std::string& host) const {
  if (der_chain.empty() || host.empty() || store_ == nullptr)
    return false;
  std::vector<X509*> decoded;
  for (const std::string& der : der_chain) {
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    X509* certificate = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    if (certificate == nullptr)
      break;
    decoded.push_back(certificate);
  }
  STACK_OF(X509)* untrusted = sk_X509_new_null();
  X509_STORE_CTX* context = X509_STORE_CTX_new();
  bool ok = false;
  if (decoded.size() == der_chain.size() && untrusted != nullptr && context != nullptr) {
    for (std::size_t i = 1; i < decoded.size(); ++i)
      sk_X509_push(untrusted, decoded[i]);
    if (X509_STORE_CTX_init(context, store_, decoded[0], untrusted) == 1) {
      X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(context);
      X509_STORE_CTX_set_purpose(context, X509_PURPOSE_SSL_SERVER);
      const bool address = X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1;
      if (!address)
        X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
      ok = X509_verify_cert(context) == 1;
    }
  }
  X509_STORE_CTX_free(context);
  sk_X509_free(untrusted);
  for (X509* certificate : decoded)
    X509_free(certificate);
  ERR_clear_error();
  return ok;
}

}  // namespace kelvo::win
