// The real client under Xvfb with many game windows open, ended by SIGTERM (as a logout or `kill`
// ends it): it goes at once, with its close report, and leaves no process behind. The lobby page
// of this test opens the game windows by itself as soon as it loads.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "build_settings.h"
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

constexpr int kGameWindows = 20;

std::size_t GamePages(const std::vector<DemoRequest>& requests) {
  std::size_t n = 0;
  for (const auto& r : requests)
    n += r.method == "GET" &&
                 (r.path.rfind("/game/", 0) == 0 || r.path.rfind("/veduz/held-", 0) == 0)
             ? 1
             : 0;
  return n;
}

TEST(TerminateTest, SigtermEndsTheClientAtOnceWithManyGameWindowsOpen) {
  XWindows display;
  ASSERT_TRUE(display.ok()) << "no display";
  // As on a desktop: a window manager takes part in every window's end.
  kelvo::test::WindowManager openbox(KELVO_TEST_SCRATCH "/wm", 20s);
  ASSERT_TRUE(openbox.ok()) << "openbox did not start";
  ClientSandbox sandbox{KELVO_TEST_SCRATCH};
  kelvo::demo::DemoSiteServer::Options options = sandbox.SiteOptions();
  options.root = sandbox.program_folder() + "/lobby";
  std::filesystem::create_directories(options.root + "/veduz");
  // Half the windows show the demo games, half pages that hold on: one that asks to stay, one
  // whose unload handler takes its time, one that never gives its thread back.
  std::ofstream(options.root + "/veduz/index.html")
      << "<!doctype html><meta charset='utf-8'><title>lobby</title><script>"
         "var pages = ['/veduz/stay.html', '/veduz/slow-unload.html', '/veduz/busy.html'];"
         "window.addEventListener('load', function () {"
         "  for (var i = 0; i < "
      << kGameWindows << "; ++i) window.open(i % 2 ? 'https://" << kelvo::settings::PortalHost
      << "/game/' + (i % 6) : pages[(i / 2) % 3], '_blank');"
         "  fetch('/veduz/ready');"
         "});</script>";
  const char* holding[][2] = {
      {"stay", "window.onbeforeunload = function (e) { e.preventDefault(); return 'stay'; };"},
      {"slow-unload",
       "window.addEventListener('unload', function () {"
       "  var t = Date.now(); while (Date.now() - t < 10000) {} });"},
      {"busy", "setTimeout(function () { for (;;) {} }, 500);"},
  };
  for (const auto& [name, script] : holding) {
    std::ofstream(options.root + "/veduz/" + name + ".html")
        << "<!doctype html><meta charset='utf-8'><title>" << name << "</title><script>" << script
        << "fetch('/veduz/held-" << name << "');</script>";
  }
  std::string error;
  ASSERT_TRUE(sandbox.StartSite(options, &error)) << error;
  kelvo::demo::DemoSiteServer& site = sandbox.site();

  ChildProcess client = sandbox.Start();
  ASSERT_GT(client.pid(), 0);
  ASSERT_TRUE(
      site.WaitFor([](const DemoRequest& r) { return r.path == "/veduz/ready"; }, 1, kStartLimit));
  ASSERT_TRUE(WaitUntil(
      [&] { return GamePages(site.Requests()) >= static_cast<std::size_t>(kGameWindows); },
      kStartLimit))
      << GamePages(site.Requests()) << " game pages were asked for";
  ASSERT_TRUE(WaitUntil(
      [&] { return DescendantsNamed(client.pid(), "WebKitWebProces").size() > kGameWindows; },
      60s));

  const auto asked = std::chrono::steady_clock::now();
  ASSERT_EQ(kill(client.pid(), SIGTERM), 0);
  // A bound, not a measure: the client is to go within a second; a loaded machine gets more.
  const std::optional<int> code = client.WaitForExit(3s);
  const auto took = std::chrono::steady_clock::now() - asked;
  ASSERT_EQ(code, std::optional<int>(0))
      << "still running " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
      << " ms after SIGTERM";
  std::cout << "[ figure ] SIGTERM to exit with " << kGameWindows << " game windows: "
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
  std::size_t reports = 0;
  for (const auto& r : site.Requests())
    reports += r.method == "POST" && r.path == "/zezodarudi/close" ? 1 : 0;
  EXPECT_EQ(reports, 1u);
  EXPECT_TRUE(
      WaitUntil([&] { return DescendantsNamed(client.pid(), "WebKitWebProces").empty(); }, 5s));
}

}  // namespace
}  // namespace kelvo::app_test
