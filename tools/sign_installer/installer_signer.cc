/*
 * Reads the input whole, refuses one that already ends in a signature trailer, signs the bytes and
 * writes payload, signature and trailer in that order. The signature is built in steps: CMS_sign
 * leaves it open, the CRLs are added, and CMS_final digests the payload and completes it. The
 * result goes to a temporary file that is renamed at the end, so a failure before that leaves an
 * existing output as it was.
 */
#include "tools/sign_installer/installer_signer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "platform/win/files/signature_trailer.h"

namespace kelvo::tools {
namespace {

template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo, CMS_ContentInfo_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using CrlPtr = std::unique_ptr<X509_CRL, Deleter<X509_CRL, X509_CRL_free>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
// Frees the certificates along with the stack that holds them.
void FreeCerts(STACK_OF(X509) * certs) {
  sk_X509_pop_free(certs, X509_free);
}
using CertsPtr = std::unique_ptr<STACK_OF(X509), Deleter<STACK_OF(X509), FreeCerts>>;

std::string OpenSslError(const std::string& what) {
  // Takes the oldest error off the thread's queue; code 0 means the queue was empty, and then only
  // `what` is returned.
  const unsigned long code = ERR_get_error();
  char text[256] = {};
  if (code != 0)
    ERR_error_string_n(code, text, sizeof(text));
  return what + (code != 0 ? std::string(": ") + text : std::string());
}

bool ReadWhole(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in)
    return false;
  // The stream was opened at its end, so the position is the file size; -1 reports a failure.
  const std::streamoff size = in.tellg();
  if (size < 0)
    return false;
  bytes->resize(static_cast<std::size_t>(size));
  in.seekg(0);
  in.read(bytes->data(), size);
  return static_cast<bool>(in);
}

}  // namespace

bool SignInstaller(const std::string& input,
                   const std::string& output,
                   const SigningIdentity& identity,
                   std::string* error) {
  std::string payload;
  if (!ReadWhole(input, &payload)) {
    *error = "cannot read " + input;
    return false;
  }
  // The memory BIO below takes its length as an int, so a larger size would not survive the cast.
  if (payload.size() > static_cast<std::size_t>(INT_MAX)) {
    *error = input + " is too large to sign";
    return false;
  }
  // For an input shorter than a trailer the subtraction would wrap around, so the whole input
  // serves as the tail.
  const std::string_view tail = std::string_view(payload).substr(
      payload.size() >= win::kSignatureTrailerSize ? payload.size() - win::kSignatureTrailerSize
                                                   : 0);
  if (win::ReadSignatureTrailer(payload.size(), tail)) {
    *error = input + " is signed already";
    return false;
  }

  BioPtr cert_bio(BIO_new_file(identity.certificate.c_str(), "r"));
  X509Ptr cert(cert_bio ? PEM_read_bio_X509(cert_bio.get(), nullptr, nullptr, nullptr) : nullptr);
  BioPtr key_bio(BIO_new_file(identity.private_key.c_str(), "r"));
  KeyPtr key(key_bio ? PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!cert || !key) {
    *error = OpenSslError("cannot read the certificate or its key");
    return false;
  }
  CertsPtr chain(sk_X509_new_null());
  for (const std::string& path : identity.chain) {
    BioPtr bio(BIO_new_file(path.c_str(), "r"));
    // One file may hold several certificates; reading goes on until no further one is found.
    while (bio) {
      X509* extra = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
      if (extra == nullptr)
        break;
      sk_X509_push(chain.get(), extra);
    }
    // OpenSslError reports the oldest queued error, so a leftover would be blamed for a later
    // failure.
    ERR_clear_error();  // the end of the file reads as an error
  }

  // The BIO reads from `payload` without copying it, so the string must stay unchanged until
  // CMS_final is done.
  BioPtr content(BIO_new_mem_buf(payload.data(), static_cast<int>(payload.size())));
  // CMS_PARTIAL keeps the structure open for the CRLs, and CMS_BINARY keeps line endings in the
  // payload from being translated.
  CmsPtr cms(CMS_sign(cert.get(), key.get(), chain.get(), content.get(),
                      CMS_BINARY | CMS_DETACHED | CMS_PARTIAL));
  if (!cms) {
    *error = OpenSslError("cannot make the signature");
    return false;
  }
  for (const std::string& path : identity.crls) {
    BioPtr bio(BIO_new_file(path.c_str(), "r"));
    CrlPtr crl(bio ? PEM_read_bio_X509_CRL(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    // The "add1" call takes a reference of its own, so CrlPtr still releases ours.
    if (!crl || CMS_add1_crl(cms.get(), crl.get()) != 1) {
      *error = OpenSslError("cannot add the CRL " + path);
      return false;
    }
  }
  if (CMS_final(cms.get(), content.get(), nullptr, CMS_BINARY | CMS_DETACHED) != 1) {
    *error = OpenSslError("cannot make the signature");
    return false;
  }
  // A null pointer makes i2d allocate the buffer, which is then ours to release with OPENSSL_free.
  unsigned char* der = nullptr;
  const int der_size = i2d_CMS_ContentInfo(cms.get(), &der);
  if (der_size <= 0) {
    *error = OpenSslError("cannot encode the signature");
    return false;
  }
  const std::string signature(reinterpret_cast<const char*>(der),
                              static_cast<std::size_t>(der_size));
  OPENSSL_free(der);

  const std::string temp = output + ".signing";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << payload << signature << win::MakeSignatureTrailer(signature.size());
    // Closing flushes the buffer, so a late write error, such as a full disk, shows in the check
    // that follows.
    out.close();
    if (!out) {
      *error = "cannot write " + temp;
      std::remove(temp.c_str());
      return false;
    }
  }
  // The mode is set before the rename, so the file never appears under its final name without it.
  if (chmod(temp.c_str(), 0755) != 0 || std::rename(temp.c_str(), output.c_str()) != 0) {
    *error = "cannot write " + output + ": " + std::strerror(errno);
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace kelvo::tools
