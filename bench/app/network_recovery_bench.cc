// How fast the client comes back from network faults, with the demo site behind the fault proxy
// of the tests (tests/support/fault_proxy), the real client in a private sandbox:
//   network_recovery_bench recovery [--runs N]   the lobby unreachable at start (refused); from
//                                                the site's return to the lobby page shown again
//   network_recovery_bench first-paint [--runs N]  from the start to the main window shown, with
//                                                a start report that never gets an answer beside
//                                                one that does (runs taking turns)
// Prints the median and the spread of the runs in milliseconds. Needs a display (run it under
// scripts/xvfb-session).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "build_settings.h"
#include "tests/support/fault_proxy/fault_proxy.h"
#include "tests/support/real_client/real_client.h"

namespace {

using kelvo::test::FaultProxy;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using namespace std::chrono_literals;

void SplitHost(const std::string& host, std::string* address, std::uint16_t* port) {
  const auto colon = host.rfind(':');
  *address = host.substr(0, colon);
  *port = static_cast<std::uint16_t>(std::stoi(host.substr(colon + 1)));
}

std::size_t LobbyShown(const kelvo::demo::DemoSiteServer& site) {
  std::size_t n = 0;
  for (const auto& r : site.Requests())
    n += r.method == "GET" && r.path == "/veduz/ready";
  return n;
}

// The sandbox, the site on ports of its own and the proxy on LobbyHost in front of it.
struct Setup {
  explicit Setup(const std::string& scratch) : sandbox(scratch) {
    auto options = sandbox.SiteOptions();
    options.port = 0;
    options.portal_port = 0;
    options.public_portal_host = kelvo::settings::PortalHost;
    std::string error;
    if (!sandbox.StartSite(options, &error)) {
      std::fprintf(stderr, "site: %s\n", error.c_str());
      std::exit(1);
    }
    FaultProxy::Options p;
    SplitHost(kelvo::settings::LobbyHost, &p.address, &p.port);
    p.upstream_address = p.address;
    p.upstream_port = sandbox.site().port();
    p.identity = options.identity;
    proxy = std::make_unique<FaultProxy>(p);
    if (!proxy->Start(&error)) {
      std::fprintf(stderr, "proxy: %s\n", error.c_str());
      std::exit(1);
    }
  }
  kelvo::test::ClientSandbox sandbox;
  std::unique_ptr<FaultProxy> proxy;
};

void Print(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  if (ms.empty())
    return;
  std::printf("%-34s median %8.0f ms   min %8.0f   max %8.0f   (%zu runs)\n", what,
              ms[ms.size() / 2], ms.front(), ms.back(), ms.size());
}

double Since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int Recovery(const std::string& scratch, int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    Setup setup(scratch);
    setup.proxy->SetMode(FaultProxy::Mode::kRefuse);
    kelvo::test::ChildProcess client = setup.sandbox.Start();
    // Long enough for the notice and a first automatic try or two.
    std::this_thread::sleep_for(8s);
    const std::size_t before = LobbyShown(setup.sandbox.site());
    const auto back = Clock::now();
    setup.proxy->SetMode(FaultProxy::Mode::kPass);
    if (!kelvo::test::WaitUntil([&] { return LobbyShown(setup.sandbox.site()) > before; }, 120s)) {
      std::fprintf(stderr, "run %d: the lobby did not come back\n", i);
      continue;
    }
    times.push_back(Since(back));
  }
  Print("site back -> lobby shown again", times);
  return times.empty() ? 1 : 0;
}

int FirstPaint(const std::string& scratch, int runs) {
  std::vector<double> answered, hanging;
  kelvo::test::XWindows display;
  for (int i = 0; i < 2 * runs; ++i) {
    const bool hang = i % 2 == 1;
    Setup setup(scratch);
    if (hang)
      setup.proxy->SetModeFor(FaultProxy::Mode::kHang, 1);
    const auto start = Clock::now();
    kelvo::test::ChildProcess client = setup.sandbox.Start();
    const bool shown = kelvo::test::WaitUntil(
        [&] { return !display.WindowsTitled(kelvo::test::kMainWindowTitle).empty(); }, 60s);
    if (!shown) {
      std::fprintf(stderr, "run %d: no main window\n", i);
      continue;
    }
    (hang ? hanging : answered).push_back(Since(start));
    client.Kill();
  }
  Print("main window shown (report answered)", answered);
  Print("main window shown (report hangs)", hanging);
  return answered.empty() || hanging.empty() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  int runs = 5;
  for (int i = 2; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--runs")
      runs = std::max(1, std::atoi(argv[i + 1]));
  }
  const std::string scratch = std::filesystem::temp_directory_path().string() + "/kelvo-net-bench";
  std::filesystem::create_directories(scratch);
  if (mode == "recovery")
    return Recovery(scratch, runs);
  if (mode == "first-paint")
    return FirstPaint(scratch, runs);
  std::fprintf(stderr, "usage: %s recovery|first-paint [--runs N]\n", argv[0]);
  return 2;
}
