#include "platform/engine/browser/trust_bundle.h"

#include <utility>

namespace kelvo::engine {

TrustBundle::~TrustBundle() {
  Reset();
}

void TrustBundle::Reset() {
  if (parsing_.valid())
    database_ = parsing_.get();
  g_clear_object(&database_);
  present_ = false;
}

void TrustBundle::Start(const std::string& path) {
  Reset();
  if (path.empty() || !g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR))
    return;
  present_ = true;
  parsing_ = std::async(std::launch::async, [path]() -> GTlsDatabase* {
    GError* error = nullptr;
    GTlsDatabase* database = g_tls_file_database_new(path.c_str(), &error);
    if (error) {
      g_error_free(error);
      g_clear_object(&database);
    }
    return database;
  });
}

GTlsDatabase* TrustBundle::Get() const {
  if (parsing_.valid())
    database_ = parsing_.get();
  return database_;
}

}  // namespace kelvo::engine
