#include "src/net/ca_store.h"

#include <openssl/ssl.h>

#include <cstring>

namespace kelvo {

void SharedCaStore::Start(const std::string& path) {
  if (path_.empty()) {
    path_ = path;
    win::CaBundleStore::Shared(path_);
  }
}

std::shared_ptr<win::CaBundleStore> SharedCaStore::Get() const {
  return path_.empty() ? nullptr : win::CaBundleStore::Shared(path_);
}

bool SharedCaStore::Usable() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  return info != nullptr && info->ssl_version != nullptr &&
         std::strncmp(info->ssl_version, "OpenSSL/", 8) == 0;
}

CURLcode SharedCaStore::ApplyToContext(CURL*, void* ssl_context, void* store) {
  const std::shared_ptr<win::CaBundleStore> shared =
      static_cast<const SharedCaStore*>(store)->Get();
  if (!shared || shared->store() == nullptr)
    return CURLE_SSL_CACERT_BADFILE;
  // The context takes a reference of its own (which keeps the store's authorities alive too) and
  // drops the empty store libcurl gave it.
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_context), shared->store());
  return CURLE_OK;
}

}  // namespace kelvo
