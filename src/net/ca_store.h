// The CA bundle as one OpenSSL store that the TLS context of every request shares (and the engine's
// host check too: see platform/win/files/ca_bundle_store.h): no request parses the bundle again,
// and an authority is decoded only when a chain asks for it.
#pragma once

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

#include <memory>
#include <string>

#include "platform/win/files/ca_bundle_store.h"

namespace kelvo {

class SharedCaStore {
 public:
  // Takes the process's store for the bundle at `path` and starts reading it (once; later calls
  // change nothing). A bundle that is missing or holds no certificate vouches for nobody.
  void Start(const std::string& path);
  // The process's store for the bundle as the file is now (read again only once it was
  // replaced); null before Start().
  std::shared_ptr<win::CaBundleStore> Get() const;

  // True when libcurl's TLS is OpenSSL's, whose contexts can take the shared store; otherwise
  // each request names the bundle file to libcurl instead.
  static bool Usable();
  // CURLOPT_SSL_CTX_FUNCTION: puts the store (`store`, a SharedCaStore) into the request's context.
  static CURLcode ApplyToContext(CURL* curl, void* ssl_context, void* store);

 private:
  std::string path_;
};

}  // namespace kelvo
