#include "platform/win/files/lazy_crypto.h"

#include <dlfcn.h>
#include <openssl/opensslv.h>

namespace kelvo::win::internal {
namespace {

#define KELVO_STRINGIFY_VALUE(x) KELVO_STRINGIFY(x)
#define KELVO_STRINGIFY(x) #x

template <typename Function>
bool Resolve(void* library, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(dlsym(library, name));
  return *function != nullptr;
}

const LazyCrypto* Load() {
  // The library of the major version this was built against, never unloaded: its functions stay
  // in use for the life of the process.
  void* library =
      dlopen("libcrypto.so." KELVO_STRINGIFY_VALUE(OPENSSL_SHLIB_VERSION), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr)
    return nullptr;
  static LazyCrypto crypto;
  const bool all = Resolve(library, "RAND_bytes", &crypto.RAND_bytes) &&
                   Resolve(library, "EVP_CIPHER_CTX_new", &crypto.EVP_CIPHER_CTX_new) &&
                   Resolve(library, "EVP_CIPHER_CTX_free", &crypto.EVP_CIPHER_CTX_free) &&
                   Resolve(library, "EVP_CIPHER_CTX_ctrl", &crypto.EVP_CIPHER_CTX_ctrl) &&
                   Resolve(library, "EVP_aes_256_gcm", &crypto.EVP_aes_256_gcm) &&
                   Resolve(library, "EVP_EncryptInit_ex", &crypto.EVP_EncryptInit_ex) &&
                   Resolve(library, "EVP_EncryptUpdate", &crypto.EVP_EncryptUpdate) &&
                   Resolve(library, "EVP_EncryptFinal_ex", &crypto.EVP_EncryptFinal_ex) &&
                   Resolve(library, "EVP_DecryptInit_ex", &crypto.EVP_DecryptInit_ex) &&
                   Resolve(library, "EVP_DecryptUpdate", &crypto.EVP_DecryptUpdate) &&
                   Resolve(library, "EVP_DecryptFinal_ex", &crypto.EVP_DecryptFinal_ex);
  return all ? &crypto : nullptr;
}

}  // namespace

const LazyCrypto* Crypto() {
  static const LazyCrypto* const crypto = Load();
  return crypto;
}

}  // namespace kelvo::win::internal
