#include "platform/win/files/ca_bundle_store.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <utility>

namespace kelvo::win {

namespace {

struct Authority {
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

// Reads the whole file of `fd` and closes it.
std::string ReadAndClose(int fd) {
  std::string text;
  if (fd < 0)
    return text;
  char buffer[16384];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return text;
}

std::vector<Authority> ReadBundle(int fd) {
  std::vector<Authority> authorities;
  const std::string text = ReadAndClose(fd);
  if (text.empty())
    return authorities;
  std::size_t at = 0;
  while ((at = text.find(kBegin, at)) != std::string::npos) {
    const std::size_t body = at + sizeof(kBegin) - 1;
    const std::size_t stop = text.find(kEnd, body);
    if (stop == std::string::npos)
      break;
    at = stop + sizeof(kEnd) - 1;
    Authority authority;
    authority.der = DecodeBase64(text.substr(body, stop - body));
    authority.subject = authority.der.empty() ? nullptr : SubjectOf(authority.der);
    if (authority.subject != nullptr)
      authorities.push_back(std::move(authority));
  }
  ERR_clear_error();
  return authorities;
}

std::string IdentityOf(const struct stat& info) {
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" +
         std::to_string(info.st_size) + ":" + std::to_string(info.st_ctim.tv_sec) + "." +
         std::to_string(info.st_ctim.tv_nsec);
}

std::string FileIdentity(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? IdentityOf(info) : "missing";
}

std::string FileIdentity(int fd) {
  struct stat info {};
  return fd >= 0 && fstat(fd, &info) == 0 ? IdentityOf(info) : "missing";
}

// The bundle is opened where the store is made, not on its reading thread: the store holds what
// the path named then, even when the file is replaced before the thread reads it.
int OpenBundle(const std::string& path) {
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

// The bundle's authorities, read on a thread of their own. Owned by the store's lookup, so that
// it lives exactly as long as any reference of the store (a TLS context may hold the last one).
struct CaBundleStore::Index {
  std::shared_future<std::vector<Authority>*> reading;
  std::unique_ptr<std::vector<Authority>> authorities;  // once collected
  std::mutex mutex;                                     // guards decoding and the collection
  std::size_t decoded = 0;
  X509_STORE* store = nullptr;  // borrowed: the store this index belongs to

  ~Index() {
    if (!authorities && reading.valid())
      authorities.reset(reading.get());
  }
  std::vector<Authority>& Authorities() {
    if (!authorities)
      authorities.reset(reading.get());
    return *authorities;
  }

  // Decodes the authorities named `name` into the store; one of them (borrowed) or null.
  X509* Decode(const X509_NAME* name) {
    std::lock_guard lock(mutex);
    X509* found = nullptr;
    for (Authority& authority : Authorities()) {
      if (X509_NAME_cmp(authority.subject, name) != 0)
        continue;
      if (authority.decoded == nullptr) {
        const auto* p = reinterpret_cast<const unsigned char*>(authority.der.data());
        X509* certificate = d2i_X509(nullptr, &p, static_cast<long>(authority.der.size()));
        if (certificate == nullptr)
          continue;
        // A copy already in the store (another path to it) is fine.
        X509_STORE_add_cert(store, certificate);
        authority.decoded = certificate;
        ++decoded;
      }
      if (found == nullptr)
        found = authority.decoded;
    }
    ERR_clear_error();
    return found;
  }

  static int LookUpBySubject(X509_LOOKUP* lookup,
                             X509_LOOKUP_TYPE type,
                             const X509_NAME* name,
                             X509_OBJECT* result) {
    auto* index = static_cast<Index*>(X509_LOOKUP_get_method_data(lookup));
    if (index == nullptr || type != X509_LU_X509 || name == nullptr || result == nullptr)
      return 0;
    X509* certificate = index->Decode(name);
    if (certificate == nullptr || X509_OBJECT_set1_X509(result, certificate) != 1)
      return 0;
    // The result borrows the authority's reference, as OpenSSL's own lookups hand over the
    // store's: the caller takes a reference of its own from it.
    X509_free(certificate);
    return 1;
  }

  static void Free(X509_LOOKUP* lookup) {
    delete static_cast<Index*>(X509_LOOKUP_get_method_data(lookup));
    X509_LOOKUP_set_method_data(lookup, nullptr);
  }

  // One method for every store of the process, for as long as it runs: stores may outlive any
  // object of ours.
  static X509_LOOKUP_METHOD* Method() {
    static X509_LOOKUP_METHOD* const method = [] {
      X509_LOOKUP_METHOD* made = X509_LOOKUP_meth_new("kelvo CA bundle");
      if (made != nullptr) {
        X509_LOOKUP_meth_set_get_by_subject(made, &Index::LookUpBySubject);
        X509_LOOKUP_meth_set_free(made, &Index::Free);
      }
      return made;
    }();
    return method;
  }
};

std::shared_ptr<CaBundleStore> CaBundleStore::Shared(const std::string& path) {
  // One store per bundle file for the life of the process: the point is to read it once. A file
  // replaced meanwhile (an update of the program) is read again.
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<CaBundleStore>> stores;
  std::lock_guard lock(mutex);
  std::shared_ptr<CaBundleStore>& slot = stores[path];
  if (!slot || slot->identity_ != FileIdentity(path))
    slot = std::make_shared<CaBundleStore>(path);
  return slot;
}

CaBundleStore::CaBundleStore(const std::string& path) : CaBundleStore(OpenBundle(path)) {}

CaBundleStore::CaBundleStore(int fd) : store_(X509_STORE_new()), identity_(FileIdentity(fd)) {
  auto index = std::make_unique<Index>();
  index->reading = std::async(std::launch::async, [fd] {
                     return std::make_unique<std::vector<Authority>>(ReadBundle(fd)).release();
                   }).share();
  X509_LOOKUP_METHOD* method = Index::Method();
  if (store_ == nullptr || method == nullptr)
    return;  // the index goes with its reading: nothing vouches for anybody
  // As libcurl sets up its own store: an authority of the bundle may be an intermediate one.
  X509_STORE_set_flags(store_, X509_V_FLAG_PARTIAL_CHAIN);
  X509_LOOKUP* lookup = X509_STORE_add_lookup(store_, method);
  if (lookup == nullptr)
    return;
  index->store = store_;
  index_ = index.release();
  X509_LOOKUP_set_method_data(lookup, index_);
}

CaBundleStore::~CaBundleStore() {
  X509_STORE_free(store_);
}

std::size_t CaBundleStore::decoded() const {
  if (index_ == nullptr)
    return 0;
  std::lock_guard lock(index_->mutex);
  return index_->decoded;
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
