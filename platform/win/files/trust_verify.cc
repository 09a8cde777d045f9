/*
 * Checks a signed installer in two stages: first the signature over the payload bytes, then the
 * signer's certificate against the given anchors. WinVerifyTrust unpacks the Windows structures
 * and hands the path to VerifyFileSignature, which locates the parts through the trailer, maps the
 * file and lets OpenSSL verify the CMS data. VerifyChain runs last, on the signer that this
 * verification established. Each stage returns its own error code, and 0 is reached when all of
 * them pass.
 */
#include "platform/win/files/trust_verify.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <memory>
#include <optional>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "platform/win/files/signature_trailer.h"
#include "platform/win/text/utf_codec.h"

namespace kelvo::win {
namespace {

// The free function is a template argument, so the smart pointers carry no extra state. unique_ptr
// does not call the deleter for null, which lets failed OpenSSL calls be stored directly.
template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo, CMS_ContentInfo_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX, X509_STORE_CTX_free>>;

void FreeCerts(STACK_OF(X509) * certs) {
  sk_X509_pop_free(certs, X509_free);
}
// Frees the list but not its certificates, for lists whose elements still belong to another
// object. Using FreeCerts there would release references that the CMS structure owns.
void FreeCertList(STACK_OF(X509) * certs) {
  sk_X509_free(certs);
}
void FreeCrls(STACK_OF(X509_CRL) * crls) {
  sk_X509_CRL_pop_free(crls, X509_CRL_free);
}
void FreeInfos(STACK_OF(X509_INFO) * infos) {
  sk_X509_INFO_pop_free(infos, X509_INFO_free);
}
using CertsPtr = std::unique_ptr<STACK_OF(X509), Deleter<STACK_OF(X509), FreeCerts>>;
using CertListPtr = std::unique_ptr<STACK_OF(X509), Deleter<STACK_OF(X509), FreeCertList>>;
using CrlsPtr = std::unique_ptr<STACK_OF(X509_CRL), Deleter<STACK_OF(X509_CRL), FreeCrls>>;
using InfosPtr = std::unique_ptr<STACK_OF(X509_INFO), Deleter<STACK_OF(X509_INFO), FreeInfos>>;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0)
      close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// The file is mapped rather than read: reading a large installer costs several times more here.
// A file that another process of the user truncates while it is checked ends the process with
// SIGBUS; such a process could as well replace the file, so the mapping adds no new exposure.
class Mapping {
 public:
  Mapping(int fd, std::size_t size)
      : size_(size), data_(size ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : nullptr) {}
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  ~Mapping() {
    if (data_ != nullptr && data_ != MAP_FAILED)
      munmap(data_, size_);
  }
  bool ok() const { return data_ != MAP_FAILED; }
  const unsigned char* bytes() const { return static_cast<const unsigned char*>(data_); }

 private:
  std::size_t size_;
  void* data_;
};

// Folds OpenSSL's many chain errors into the few Windows codes. A chain that never reaches an
// anchor, whether self-signed or lacking an issuer, becomes CERT_E_UNTRUSTEDROOT; whatever is not
// listed becomes CERT_E_CHAINING.
LONG FromVerifyError(int error) {
  switch (error) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return CERT_E_EXPIRED;
    case X509_V_ERR_CERT_REVOKED:
      return CERT_E_REVOKED;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
      return CERT_E_UNTRUSTEDROOT;
    case X509_V_ERR_INVALID_PURPOSE:
    case X509_V_ERR_INVALID_CA:
    case X509_V_ERR_KEYUSAGE_NO_CERTSIGN:
      return CERT_E_WRONG_USAGE;
    default:
      return CERT_E_CHAINING;
  }
}

// A CRL is checked where one is available: certificates whose issuer published none pass.
int AcceptMissingCrl(int ok, X509_STORE_CTX* ctx) {
  // OpenSSL calls this for passed checks as well as failed ones. Returning 1 lets verification go
  // on, 0 stops it with the recorded error.
  if (ok)
    return ok;
  const int error = X509_STORE_CTX_get_error(ctx);
  return error == X509_V_ERR_UNABLE_TO_GET_CRL ? 1 : 0;
}

bool IsMarkedForCodeSigning(X509* cert) {
  const uint32_t flags = X509_get_extension_flags(cert);
  // The presence flag must be tested first: OpenSSL reports all bits set for a missing extended
  // key usage, which would look like permission for code signing.
  if ((flags & EXFLAG_XKUSAGE) == 0 || (X509_get_extended_key_usage(cert) & XKU_CODE_SIGN) == 0) {
    return false;
  }
  // Key usage is optional: a certificate without it passes, one that has it must allow digital
  // signatures.
  return (flags & EXFLAG_KUSAGE) == 0 || (X509_get_key_usage(cert) & KU_DIGITAL_SIGNATURE) != 0;
}

LONG VerifyChain(X509* signer, CMS_ContentInfo* cms, const std::string& anchors_pem) {
  StorePtr store(X509_STORE_new());
  // The get1 call hands over a list of its own with counted references, so CRLs from the anchors
  // can be added below. It is null when the signature carries none.
  CrlsPtr crls(CMS_get1_crls(cms));
  if (!crls)
    crls.reset(sk_X509_CRL_new_null());
  if (!store || !crls)
    return CERT_E_CHAINING;

  BioPtr anchors_bio(BIO_new_mem_buf(anchors_pem.data(), static_cast<int>(anchors_pem.size())));
  InfosPtr infos(anchors_bio ? PEM_X509_INFO_read_bio(anchors_bio.get(), nullptr, nullptr, nullptr)
                             : nullptr);
  int anchors = 0;
  for (int i = 0; infos && i < sk_X509_INFO_num(infos.get()); ++i) {
    X509_INFO* info = sk_X509_INFO_value(infos.get(), i);
    if (info->x509 != nullptr && X509_STORE_add_cert(store.get(), info->x509) == 1)
      ++anchors;
    // The extra reference is needed because infos and crls each free their entries.
    if (info->crl != nullptr && X509_CRL_up_ref(info->crl) == 1) {
      sk_X509_CRL_push(crls.get(), info->crl);
    }
  }
  // Text without a usable certificate ends here, so an empty anchor set trusts nothing.
  if (anchors == 0)
    return CERT_E_UNTRUSTEDROOT;

  // Certificates shipped with the signature may help to build the chain but are not anchors
  // themselves.
  CertsPtr untrusted(CMS_get1_certs(cms));
  StoreCtxPtr ctx(X509_STORE_CTX_new());
  if (!ctx || X509_STORE_CTX_init(ctx.get(), store.get(), signer, untrusted.get()) != 1) {
    return CERT_E_CHAINING;
  }
  // An anchor may be an intermediate CA (the publisher's own CA below a public root).
  unsigned long flags = X509_V_FLAG_PARTIAL_CHAIN;
  // The check flags are set when at least one CRL is at hand, and cover the whole chain, not just
  // the signer. The context borrows the list, so crls is declared before ctx and outlives it.
  if (sk_X509_CRL_num(crls.get()) > 0) {
    flags |= X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL;
    X509_STORE_CTX_set0_crls(ctx.get(), crls.get());
  }
  X509_STORE_CTX_set_flags(ctx.get(), flags);
  X509_STORE_CTX_set_verify_cb(ctx.get(), &AcceptMissingCrl);
  if (X509_verify_cert(ctx.get()) != 1)
    return FromVerifyError(X509_STORE_CTX_get_error(ctx.get()));
  return IsMarkedForCodeSigning(signer) ? 0 : CERT_E_WRONG_USAGE;
}

}  // namespace

LONG VerifyFileSignature(const std::string& path, const std::string& anchors_pem) {
  FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return CRYPT_E_FILE_ERROR;
  // Taken from the open descriptor, so the size belongs to the same file that is read and mapped
  // below, even if the path is replaced meanwhile.
  const auto file_size = static_cast<std::uint64_t>(st.st_size);
  if (file_size < kSignatureTrailerSize)
    return TRUST_E_NOSIGNATURE;

  std::string trailer(kSignatureTrailerSize, '\0');
  if (pread(fd.get(), trailer.data(), trailer.size(),
            static_cast<off_t>(file_size - kSignatureTrailerSize)) !=
      static_cast<ssize_t>(trailer.size())) {
    return CRYPT_E_FILE_ERROR;
  }
  const std::optional<SignedLayout> layout = ReadSignatureTrailer(file_size, trailer);
  if (!layout)
    return TRUST_E_NOSIGNATURE;
  // OpenSSL's memory streams take an int length.
  if (layout->payload_size > static_cast<std::uint64_t>(INT_MAX))
    return TRUST_E_NOSIGNATURE;

  // Mapped from offset 0, so the layout's offsets can be used directly as pointers.
  Mapping mapping(fd.get(), static_cast<std::size_t>(file_size));
  if (!mapping.ok())
    return CRYPT_E_FILE_ERROR;

  // The stream reads the mapping in place without copying, so it must be freed before the mapping,
  // which the declaration order ensures. The cast cannot overflow because the trailer reader
  // limits the size.
  BioPtr signature(BIO_new_mem_buf(mapping.bytes() + layout->signature_offset,
                                   static_cast<int>(layout->signature_size)));
  CmsPtr cms(signature ? d2i_CMS_bio(signature.get(), nullptr) : nullptr);
  // Requires signed data whose content lies outside the structure, with exactly one signer, so
  // that the one chain judged at the end speaks for the whole signature.
  if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed ||
      CMS_is_detached(cms.get()) != 1 ||
      sk_CMS_SignerInfo_num(CMS_get0_SignerInfos(cms.get())) != 1) {
    return TRUST_E_NOSIGNATURE;
  }

  // The signature over the bytes; the signer's certificate is judged below, against our anchors.
  BioPtr content(BIO_new_mem_buf(mapping.bytes(), static_cast<int>(layout->payload_size)));
  // CMS_BINARY keeps OpenSSL from translating line endings, which would change the digest of a
  // binary. No extra certificates are passed, so the signer's must come with the signature.
  if (!content || CMS_verify(cms.get(), nullptr, nullptr, content.get(), nullptr,
                             CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) != 1) {
    return TRUST_E_BAD_DIGEST;
  }
  // Signers are known once CMS_verify has succeeded, so this cannot move above it.
  CertListPtr signers(CMS_get0_signers(cms.get()));
  if (!signers || sk_X509_num(signers.get()) != 1)
    return TRUST_E_NOSIGNATURE;
  return VerifyChain(sk_X509_value(signers.get(), 0), cms.get(), anchors_pem);
}

}  // namespace kelvo::win

LONG WinVerifyTrust(HWND /*hwnd*/, GUID* action, LPVOID data) {
  if (action == nullptr || *action != WINTRUST_ACTION_GENERIC_VERIFY_V2) {
    return TRUST_E_ACTION_UNKNOWN;
  }
  auto* trust = static_cast<WINTRUST_DATA*>(data);
  if (trust == nullptr)
    return TRUST_E_SUBJECT_FORM_UNKNOWN;
  // Answered before the file fields are examined, so a close call need not supply them.
  if (trust->dwStateAction == WTD_STATEACTION_CLOSE)
    return 0;
  if (trust->dwUnionChoice != WTD_CHOICE_FILE || trust->pFile == nullptr ||
      trust->pFile->pcwszFilePath == nullptr) {
    return TRUST_E_SUBJECT_FORM_UNKNOWN;
  }
  // A path that does not convert is reported as a file error instead of opening some other name.
  const auto path = kelvo::win::Utf16ToUtf8Strict(trust->pFile->pcwszFilePath);
  if (!path)
    return CRYPT_E_FILE_ERROR;
  return kelvo::win::VerifyFileSignature(*path, kelvo::win::UpdateTrustAnchorsPem());
}
