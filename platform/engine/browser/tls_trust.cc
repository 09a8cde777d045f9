#include "platform/engine/browser/tls_trust.h"

namespace kelvo::engine {

TlsTrust::~TlsTrust() {
  if (database_)
    g_object_unref(database_);
}

void TlsTrust::Load(const std::string& bundle_path) {
  if (database_)
    g_clear_object(&database_);
  if (bundle_path.empty() || !g_file_test(bundle_path.c_str(), G_FILE_TEST_IS_REGULAR))
    return;
  GError* error = nullptr;
  database_ = g_tls_file_database_new(bundle_path.c_str(), &error);
  if (error) {
    g_error_free(error);
    if (database_)
      g_clear_object(&database_);
  }
}

bool TlsTrust::Verifies(GTlsCertificate* certificate, const std::string& host) const {
  if (!database_ || !certificate || host.empty())
    return false;
  GSocketConnectable* identity = g_network_address_new(host.c_str(), 443);
  GError* error = nullptr;
  const GTlsCertificateFlags flags = g_tls_database_verify_chain(
      database_, certificate, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER, identity, nullptr,
      G_TLS_DATABASE_VERIFY_NONE, nullptr, &error);
  g_object_unref(identity);
  if (error) {
    g_error_free(error);
    return false;
  }
  return flags == 0;
}

}  // namespace kelvo::engine
