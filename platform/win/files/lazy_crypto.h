// The few libcrypto functions data protection needs, loaded when first asked for: the layer's
// files library goes into every web process, where reading and writing protected data is rare,
// and mapping and relocating libcrypto would otherwise be part of every web process's start.
#pragma once

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace kelvo::win::internal {

struct LazyCrypto {
  decltype(&::RAND_bytes) RAND_bytes = nullptr;
  decltype(&::EVP_CIPHER_CTX_new) EVP_CIPHER_CTX_new = nullptr;
  decltype(&::EVP_CIPHER_CTX_free) EVP_CIPHER_CTX_free = nullptr;
  decltype(&::EVP_CIPHER_CTX_ctrl) EVP_CIPHER_CTX_ctrl = nullptr;
  decltype(&::EVP_aes_256_gcm) EVP_aes_256_gcm = nullptr;
  decltype(&::EVP_EncryptInit_ex) EVP_EncryptInit_ex = nullptr;
  decltype(&::EVP_EncryptUpdate) EVP_EncryptUpdate = nullptr;
  decltype(&::EVP_EncryptFinal_ex) EVP_EncryptFinal_ex = nullptr;
  decltype(&::EVP_DecryptInit_ex) EVP_DecryptInit_ex = nullptr;
  decltype(&::EVP_DecryptUpdate) EVP_DecryptUpdate = nullptr;
  decltype(&::EVP_DecryptFinal_ex) EVP_DecryptFinal_ex = nullptr;
};

// The functions, or null when libcrypto cannot be loaded (every protection then fails).
const LazyCrypto* Crypto();

}  // namespace kelvo::win::internal
