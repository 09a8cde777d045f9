/*
 * Flattens a GIO certificate and its issuers into DER strings for the shared CA store to judge;
 * without a store, every check answers false.
 */
#include "platform/engine/browser/trust_bundle.h"

#include <utility>
#include <vector>

namespace kelvo::engine {
namespace {

// A certificate's chain as it came, the server's own first, in DER.
std::vector<std::string> DerChain(GTlsCertificate* certificate) {
  std::vector<std::string> chain;
  for (GTlsCertificate* at = certificate; at != nullptr; at = g_tls_certificate_get_issuer(at)) {
    GByteArray* der = nullptr;
    // The getter hands over a counted reference, released below once the bytes are copied.
    g_object_get(at, "certificate", &der, nullptr);
    if (der == nullptr)
      break;
    chain.emplace_back(reinterpret_cast<const char*>(der->data), der->len);
    g_byte_array_unref(der);
  }
  return chain;
}

}  // namespace

TrustBundle::~TrustBundle() {
  // Without a warm-up the future has no state, and waiting on it would be undefined.
  if (warming_.valid())
    warming_.wait();
}

void TrustBundle::Start(const std::string& path) {
  store_.reset();
  if (path.empty() || !g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR))
    return;
  store_ = win::CaBundleStore::Shared(path);
  // Nothing calls get(), so the future stays valid and a second Start launches no other thread.
  if (!warming_.valid()) {
    warming_ = std::async(std::launch::async, [] {
      g_proxy_resolver_get_default();
      g_tls_backend_get_default();
    });
  }
}

bool TrustBundle::Verifies(GTlsCertificate* certificate, const std::string& host) const {
  if (!store_ || !certificate || host.empty())
    return false;
  return store_->VerifiesServer(DerChain(certificate), host);
}

}  // namespace kelvo::engine
