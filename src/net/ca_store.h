// The CA bundle parsed once per process into one OpenSSL certificate store that the TLS context of
// every request shares: parsing the bundle (the system's authorities are in it too) is most of
// what a request's handshake would cost otherwise, and it happens on a thread of its own, started
// as early as the process likes, so that the thread sending the first request seldom waits.
#pragma once

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

#include <future>
#include <string>

namespace kelvo {

class SharedCaStore {
 public:
  SharedCaStore() = default;
  ~SharedCaStore();
  SharedCaStore(const SharedCaStore&) = delete;
  SharedCaStore& operator=(const SharedCaStore&) = delete;

  // Starts parsing the PEM bundle at `path` (once; later calls change nothing). A bundle that is
  // missing or holds no certificate leaves an empty store: it vouches for nobody.
  void Start(const std::string& path);
  // The store, waiting for the parse if it is not over yet; null before Start().
  X509_STORE* Get() const;

  // True when libcurl's TLS is OpenSSL's, whose contexts can take the shared store; otherwise
  // each request names the bundle file to libcurl instead.
  static bool Usable();
  // CURLOPT_SSL_CTX_FUNCTION: puts the store (`store`, a SharedCaStore) into the request's context.
  static CURLcode ApplyToContext(CURL* curl, void* ssl_context, void* store);

 private:
  mutable std::shared_future<X509_STORE*> parsing_;
};

}  // namespace kelvo
