// A trusted or untrusted page over the engine double with the client's renderer application
// installed, and a private data folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "build_settings.h"
#include "src/renderer/cef_client_renderer_app.h"
#include "tests/support/engine_fake/fake_renderer.h"

namespace kelvo::testing {

inline std::string LobbyUrl(const std::string& path = "/") {
  return std::string("https://") + kelvo::settings::LobbyHost + path;
}
inline std::string PortalUrl(const std::string& path = "/") {
  return std::string("https://") + kelvo::settings::PortalHost + path;
}

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kelvo-renderer-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    setenv("XDG_DATA_HOME", (root_ + "/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    setenv("HOME", root_.c_str(), 1);
    for (const char* name : {"SUDO_UID", "PKEXEC_UID", "DBUS_SESSION_BUS_ADDRESS", "KELVO_DEBUG"})
      unsetenv(name);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // A page at `url` whose context the application has seen.
  std::unique_ptr<kelvo::engine::fake::FakePage> Open(const std::string& url) {
    auto page = std::make_unique<kelvo::engine::fake::FakePage>(url);
    kelvo::engine::fake::FakePage::Scope scope(*page);
    app_->OnContextCreated(page->browser(), page->frame(), page->context());
    return page;
  }

  CefRefPtr<CCefClientRendererApp> app_ = new CCefClientRendererApp();
  std::string root_;
};

}  // namespace kelvo::testing
