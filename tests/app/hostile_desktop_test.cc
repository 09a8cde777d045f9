// Hostile pages through the real client under Xvfb: a foreign frame inside the lobby and the
// trusted lobby itself ask for popups in loops, to the portal and to the external host. The
// client's default web browser is a stub that records each start. Afterwards the client still runs,
// no popup came without a click from the foreign frame, the lobby's own popups stop at the cap on
// game tabs, and the user's browser was started at most once per few seconds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "build_settings.h"
#include "src/browser/popup_policy.h"
#include "tests/support/real_client/real_client.h"

namespace kelvo::app_test {
namespace {

using namespace std::chrono_literals;
using kelvo::demo::DemoRequest;
using kelvo::test::ChildProcess;
using kelvo::test::ClientSandbox;
using kelvo::test::DescendantsNamed;
using kelvo::test::kStartLimit;
using kelvo::test::WaitUntil;
using kelvo::test::XWindows;

std::size_t Count(const std::vector<DemoRequest>& requests, const std::string& prefix) {
  std::size_t n = 0;
  for (const auto& r : requests)
    n += r.method == "GET" && r.path.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

std::size_t Lines(const std::string& path) {
  std::ifstream in(path);
  std::size_t n = 0;
  for (std::string line; std::getline(in, line);)
    ++n;
  return n;
}

TEST(HostileDesktopTest, PopupLoopsNeitherFloodTheDesktopNorStartTheBrowserAtWill) {
  XWindows display;
  ASSERT_TRUE(display.ok()) << "no display";
  ClientSandbox sandbox{KELVO_TEST_SCRATCH};
  const std::string portal = std::string("https://") + kelvo::settings::PortalHost;
  const std::string external = std::string("https://") + kelvo::settings::ExternalBrowserHost;

  // The user's default browser: a stub that notes each start, one line per address.
  const std::string launches = sandbox.program_folder() + "/launches.log";
  const std::string stub = sandbox.program_folder() + "/stub-browser";
  std::ofstream(stub) << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << launches << "'\n";
  chmod(stub.c_str(), 0700);
  std::filesystem::create_directories(sandbox.data_home() + "/applications");
  std::filesystem::create_directories(sandbox.home() + "/config");
  std::ofstream(sandbox.data_home() + "/applications/kelvo-stub-browser.desktop")
      << "[Desktop Entry]\nType=Application\nName=Stub browser\nExec=" << stub
      << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
  std::ofstream(sandbox.home() + "/config/mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/http=kelvo-stub-browser.desktop\n"
         "x-scheme-handler/https=kelvo-stub-browser.desktop\n";

  // The foreign frame: another origin (the lobby's address on another port), trusted by the test's
  // CA like any real site.
  kelvo::demo::DemoSiteServer::Options foreign_options;
  foreign_options.address = "127.0.0.1";
  foreign_options.root = sandbox.program_folder() + "/foreign";
  foreign_options.identity = sandbox.authority().IssueServerIdentity("127.0.0.1", 2);
  std::filesystem::create_directories(foreign_options.root + "/veduz");
  std::ofstream(foreign_options.root + "/veduz/ad.html")
      << "<!doctype html><script>for (var i = 0; i < 100; ++i) window.open('" << portal
      << "/game/' + (i % 6));for (var i = 0; i < 50; ++i) window.open('" << external
      << "/ad' + i);fetch('/veduz/ready');</script>";
  kelvo::demo::DemoSiteServer foreign(foreign_options);
  std::string error;
  ASSERT_TRUE(foreign.Start(&error)) << error;
  const std::string foreign_frame =
      "https://127.0.0.1:" + std::to_string(foreign.port()) + "/veduz/ad.html";

  // The lobby embeds the frame, then opens games and offers by itself, far more than the cap.
  kelvo::demo::DemoSiteServer::Options options = sandbox.SiteOptions();
  options.root = sandbox.program_folder() + "/lobby";
  std::filesystem::create_directories(options.root + "/veduz");
  std::ofstream(options.root + "/veduz/index.html")
      << "<!doctype html><meta charset='utf-8'><title>lobby</title>"
         "<iframe src='"
      << foreign_frame
      << "'></iframe><script>"
         "window.addEventListener('load', function () {"
         "  setTimeout(function () {"
         "    for (var i = 0; i < 100; ++i) window.open('/veduz/tab.html?' + i);"
         "    for (var i = 0; i < 20; ++i) window.open('"
      << external
      << "/offer' + i);"
         "    fetch('/veduz/ready');"
         "  }, 1500);"
         "});</script>";
  std::ofstream(options.root + "/veduz/tab.html") << "<!doctype html><title>tab</title>";
  ASSERT_TRUE(sandbox.StartSite(options, &error)) << error;
  kelvo::demo::DemoSiteServer& site = sandbox.site();

  ChildProcess client = sandbox.Start();
  ASSERT_GT(client.pid(), 0);
  ASSERT_TRUE(
      site.WaitFor([](const DemoRequest& r) { return r.path == "/veduz/ready"; }, 1, kStartLimit))
      << [&] {
           std::string seen;
           for (const auto& r : site.Requests())
             seen += r.method + " " + r.path + "\n";
           for (const auto& r : foreign.Requests())
             seen += "foreign " + r.path + "\n";
           std::ifstream log(sandbox.log_file());
           return seen + std::string((std::istreambuf_iterator<char>(log)),
                                     std::istreambuf_iterator<char>());
         }();
  ASSERT_TRUE(
      foreign.WaitFor([](const DemoRequest& r) { return r.path == "/veduz/ready"; }, 1, 30s))
      << "the foreign frame did not run";
  // What the flood makes of the desktop, once it has settled.
  ASSERT_TRUE(WaitUntil(
      [&] {
        return Count(site.Requests(), "/veduz/tab.html") >=
               static_cast<std::size_t>(kelvo::browser::kMaxGameTabs);
      },
      kStartLimit))
      << Count(site.Requests(), "/veduz/tab.html") << " tabs";
  std::this_thread::sleep_for(3s);

  EXPECT_EQ(client.WaitForExit(0ms), std::nullopt) << "the client ended";
  // The foreign frame's popups came without a click: none opened.
  EXPECT_EQ(Count(site.Requests(), "/game/"), 0u);
  // The lobby's own stop at the cap.
  EXPECT_EQ(Count(site.Requests(), "/veduz/tab.html"),
            static_cast<std::size_t>(kelvo::browser::kMaxGameTabs));
  const std::size_t web_processes = DescendantsNamed(client.pid(), "WebKitWebProces").size();
  EXPECT_LE(web_processes, static_cast<std::size_t>(kelvo::browser::kMaxGameTabs) + 2);
  // Seventy asks for the user's browser: the foreign frame's came without a click, and of the
  // lobby's twenty in a row, one started it.
  EXPECT_TRUE(WaitUntil([&] { return Lines(launches) >= 1; }, 10s));
  EXPECT_EQ(Lines(launches), 1u);
  std::cout << "[ figure ] after the flood: " << Count(site.Requests(), "/veduz/tab.html")
            << " tabs, " << web_processes << " web processes, " << Lines(launches)
            << " browser starts\n";

  ASSERT_EQ(kill(client.pid(), SIGTERM), 0);
  EXPECT_EQ(client.WaitForExit(30s), std::optional<int>(0));
}

}  // namespace
}  // namespace kelvo::app_test
