#include "src/net/ca_store.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace kelvo {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

X509_STORE* ParseBundle(const std::string& path) {
  X509_STORE* store = X509_STORE_new();
  if (store == nullptr)
    return nullptr;
  // As libcurl sets up its own store: a CA of the bundle may be an intermediate one.
  X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN);
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "re"));
  if (!file)
    return store;
  while (X509* certificate = PEM_read_X509(file.get(), nullptr, nullptr, nullptr)) {
    X509_STORE_add_cert(store, certificate);  // takes its own reference
    X509_free(certificate);
  }
  // The end of the file shows as an error on the queue; it must not reach the next caller.
  ERR_clear_error();
  return store;
}

}  // namespace

SharedCaStore::~SharedCaStore() {
  if (parsing_.valid())
    X509_STORE_free(parsing_.get());
}

void SharedCaStore::Start(const std::string& path) {
  if (parsing_.valid())
    return;
  parsing_ = std::async(std::launch::async, ParseBundle, path).share();
}

X509_STORE* SharedCaStore::Get() const {
  return parsing_.valid() ? parsing_.get() : nullptr;
}

bool SharedCaStore::Usable() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  return info != nullptr && info->ssl_version != nullptr &&
         std::strncmp(info->ssl_version, "OpenSSL/", 8) == 0;
}

CURLcode SharedCaStore::ApplyToContext(CURL*, void* ssl_context, void* store) {
  X509_STORE* shared = static_cast<const SharedCaStore*>(store)->Get();
  if (shared == nullptr)
    return CURLE_SSL_CACERT_BADFILE;
  // The context takes a reference of its own and drops the empty store libcurl gave it.
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_context), shared);
  return CURLE_OK;
}

}  // namespace kelvo
