// Hostile pages through the real client under Xvfb: a foreign frame inside the lobby and the
// trusted lobby itself ask for popups in loops, to the portal and to the external host, and for
// downloads and loads that fail, in frames of the lobby and in game tabs. The client's default web
// browser is a stub that records each start. Afterwards the client still runs, no popup came
// without a click from the foreign frame, the lobby's own popups stop at the cap on game tabs, the
// user's browser was started at most once per few seconds, and never for a foreign page that
// nobody clicked.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "build_settings.h"
#include "src/browser/popup_policy.h"
#include "tests/support/display/loopback_server.h"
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

// The user's default browser for the client of `sandbox`: a stub that notes each start, one line
// per address, in the file it returns.
std::string RecordingDefaultBrowser(ClientSandbox& sandbox) {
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
  return launches;
}

TEST(HostileDesktopTest, PopupLoopsNeitherFloodTheDesktopNorStartTheBrowserAtWill) {
  XWindows display;
  ASSERT_TRUE(display.ok()) << "no display";
  ClientSandbox sandbox{KELVO_TEST_SCRATCH};
  const std::string portal = std::string("https://") + kelvo::settings::PortalHost;
  const std::string external = std::string("https://") + kelvo::settings::ExternalBrowserHost;
  const std::string launches = RecordingDefaultBrowser(sandbox);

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

// A foreign site on https that the test's authority vouches for, serving from a thread of its own
// (the test's thread runs no main loop): pages, and files sent as attachments.
class ForeignSite {
 public:
  ForeignSite(const kelvo::demo::CertificateAuthority& authority, const std::string& ip) {
    const kelvo::demo::ServerIdentity identity = authority.IssueServerIdentity(ip, 2);
    GTlsCertificate* certificate = g_tls_certificate_new_from_pem(
        (identity.certificate_pem + identity.key_pem).c_str(), -1, nullptr);
    std::promise<void> ready;
    thread_ = std::thread([this, certificate, ip, &ready] {
      g_main_context_push_thread_default(context_);
      server_ = std::make_unique<kelvo::test::LoopbackServer>(certificate, ip);
      ready.set_value();
      while (!stop_.load())
        g_main_context_iteration(context_, TRUE);
      server_.reset();
      g_main_context_pop_thread_default(context_);
    });
    ready.get_future().wait();
    if (certificate)
      g_object_unref(certificate);
  }
  ~ForeignSite() {
    stop_.store(true);
    g_main_context_wakeup(context_);
    thread_.join();
    g_main_context_unref(context_);
  }
  ForeignSite(const ForeignSite&) = delete;
  ForeignSite& operator=(const ForeignSite&) = delete;

  kelvo::test::LoopbackServer& server() { return *server_; }
  std::size_t CountOf(const std::string& path) {
    std::size_t n = 0;
    for (const std::string& p : server_->Requests())
      n += p == path ? 1 : 0;
    return n;
  }

 private:
  GMainContext* context_ = g_main_context_new();
  std::atomic<bool> stop_{false};
  std::unique_ptr<kelvo::test::LoopbackServer> server_;
  std::thread thread_;
};

// An https address on loopback where nothing listens any more: its loads fail at once.
std::string RefusedAddress() {
  kelvo::test::LoopbackServer gone;
  return "https://127.0.0.1:" + std::to_string(gone.port()) + "/refused";
}

// Downloads and failed loads a page asks for start the user's browser only for a click, the
// client or a trusted page: neither a foreign frame inside the lobby nor the foreign page a game
// tab shows starts it by script, and the lobby's own still does.
TEST(HostileDesktopTest, ForeignPagesStartTheUsersBrowserForNoDownloadAndNoFailedLoad) {
  XWindows display;
  ASSERT_TRUE(display.ok()) << "no display";
  struct Case {
    const char* name;
    std::string lobby;    // the lobby's script, once its page has loaded
    std::string foreign;  // the foreign page /hostile.html
    std::string done;     // the foreign site's path whose requests end the flood
    std::size_t count;    // how many of them
    std::size_t launches;
  };
  const std::string refused = RefusedAddress();
  const std::string attachments =
      "for (var i = 0; i < 30; ++i) {"
      "  var f = document.createElement('iframe'); f.src = '/file.bin?' + i;"
      "  document.body.appendChild(f); }";
  const Case cases[] = {
      {"attachment frames of a foreign frame inside the lobby",
       "var f = document.createElement('iframe'); f.src = FOREIGN + '/hostile.html';"
       "document.body.appendChild(f);",
       attachments, "/file.bin", 30, 0},
      {"failed loads and a download by the foreign page of a game tab",
       "window.open(FOREIGN + '/hostile.html');",
       "var tries = 0;"
       "var fail = setInterval(function () {"
       "  location.href = '" +
           refused +
           "?' + tries;"
           "  if (++tries == 5) {"
           "    clearInterval(fail);"
           "    setTimeout(function () { location.href = '/file.bin?last'; }, 1000); } }, 500);",
       "/file.bin", 1, 0},
      {"the lobby's own attachment frames and failed load",
       "for (var i = 0; i < 5; ++i) {"
       "  var f = document.createElement('iframe'); f.src = FOREIGN + '/file.bin?' + i;"
       "  document.body.appendChild(f); }"
       "setTimeout(function () { location.href = '" +
           refused + "'; }, 1000);",
       "", "/file.bin", 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClientSandbox sandbox{KELVO_TEST_SCRATCH};
    const std::string launches = RecordingDefaultBrowser(sandbox);
    ForeignSite foreign(sandbox.authority(), "127.0.0.1");
    const std::string foreign_origin =
        "https://127.0.0.1:" + std::to_string(foreign.server().port());
    foreign.server().Serve(
        "/hostile.html",
        kelvo::test::Response::Html("<!doctype html><body><script>" + c.foreign + "</script>"));
    // Served whatever the query (the server looks at the path alone).
    foreign.server().Serve(
        "/file.bin",
        kelvo::test::Response::Of("application/octet-stream", std::string(64, 'z'),
                                  {"Content-Disposition: attachment; filename=\"f.bin\""}));
    kelvo::demo::DemoSiteServer::Options options = sandbox.SiteOptions();
    options.root = sandbox.program_folder() + "/lobby";
    std::filesystem::create_directories(options.root + "/veduz");
    std::ofstream(options.root + "/veduz/index.html")
        << "<!doctype html><meta charset='utf-8'><title>lobby</title><body><script>"
           "var FOREIGN = '"
        << foreign_origin
        << "';"
           "window.addEventListener('load', function () {"
        << c.lobby << "});</script>";
    std::string error;
    ASSERT_TRUE(sandbox.StartSite(options, &error)) << error;

    ChildProcess client = sandbox.Start();
    ASSERT_GT(client.pid(), 0);
    ASSERT_TRUE(WaitUntil([&] { return foreign.CountOf(c.done) >= c.count; }, kStartLimit)) << [&] {
      std::string seen;
      for (const std::string& p : foreign.server().Requests())
        seen += "foreign " + p + "\n";
      std::ifstream log(sandbox.log_file());
      return seen +
             std::string((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    }();
    if (c.launches > 0) {
      EXPECT_TRUE(WaitUntil([&] { return Lines(launches) >= c.launches; }, 15s));
    }
    // What a launch takes to show up in the record, had one been made.
    std::this_thread::sleep_for(5s);
    EXPECT_EQ(Lines(launches), c.launches);
    EXPECT_EQ(client.WaitForExit(0ms), std::nullopt) << "the client ended";
    ASSERT_EQ(kill(client.pid(), SIGTERM), 0);
    EXPECT_EQ(client.WaitForExit(30s), std::optional<int>(0));
  }
}

}  // namespace
}  // namespace kelvo::app_test
