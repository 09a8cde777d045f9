// The client when the network fails: the lobby and the portal behind proxies that fail on demand
// (tests/support/fault_proxy). Each fault must leave a notice in place of the page (kept as a
// screenshot), start no system browser (the desktop's default browser records every address it
// is given), and the page must come back without any input once the site is back.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "build_settings.h"
#include "tests/e2e/client_session.h"
#include "tests/support/fault_proxy/fault_proxy.h"

namespace kelvo::e2e {
namespace {

namespace fs = std::filesystem;
using kelvo::test::FaultProxy;
using kelvo::test::WaitUntil;
using Mode = FaultProxy::Mode;

// The colour of the lobby notice's top band (network_notice.cc), as the X server gives it.
constexpr unsigned char kBandRgb[] = {0x2B, 0x3A, 0x4F};
// The game tab notice's background.
constexpr unsigned char kTabNoticeRgb[] = {0xF5, 0xF6, 0xF8};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void SplitHost(const std::string& host, std::string* address, std::uint16_t* port) {
  const auto colon = host.rfind(':');
  *address = host.substr(0, colon);
  *port = static_cast<std::uint16_t>(std::stoi(host.substr(colon + 1)));
}

class NetworkFaults : public ClientSession {
 protected:
  void SetUp() override {
    ClientSession::SetUp();
    if (HasFatalFailure())
      return;
    // The site moves to ports of its own; the proxies take the addresses the client knows.
    auto options = sandbox_->SiteOptions();
    options.port = 0;
    options.portal_port = 0;
    options.public_portal_host = kelvo::settings::PortalHost;
    const kelvo::demo::ServerIdentity identity = options.identity;
    std::string error;
    ASSERT_TRUE(sandbox_->StartSite(options, &error)) << error;
    const auto stranger = kelvo::demo::CertificateAuthority::Create("Nobody's CA", 2);
    const auto wrong = stranger.IssueServerIdentity(
        std::vector<std::string>{options.address, options.portal_address});
    const auto make = [&](const std::string& host, std::uint16_t upstream) {
      FaultProxy::Options o;
      SplitHost(host, &o.address, &o.port);
      o.upstream_address = o.address;
      o.upstream_port = upstream;
      o.identity = identity;
      o.wrong_identity = wrong;
      return std::make_unique<FaultProxy>(o);
    };
    lobby_ = make(kelvo::settings::LobbyHost, sandbox_->site().port());
    portal_ = make(kelvo::settings::PortalHost, sandbox_->site().portal_port());
    ASSERT_TRUE(lobby_->Start(&error)) << error;
    ASSERT_TRUE(portal_->Start(&error)) << error;
    InstallRecordingBrowser();
  }
  void TearDown() override {
    ClientSession::TearDown();
    lobby_.reset();
    portal_.reset();
  }

  // The desktop's default browser for web addresses: a program that writes down what it got.
  void InstallRecordingBrowser() {
    const std::string apps = sandbox_->data_home() + "/applications";
    fs::create_directories(apps);
    opened_ = sandbox_->home() + "/browser-opened.txt";
    const std::string script = sandbox_->home() + "/record-browser";
    std::ofstream(script) << "#!/bin/sh\necho \"$@\" >> '" << opened_ << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    std::ofstream(apps + "/recording-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recording browser\nExec=" << script
        << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
    std::ofstream(sandbox_->home() + "/config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/http=recording-browser.desktop\n"
           "x-scheme-handler/https=recording-browser.desktop\n";
  }
  std::string BrowserOpened() const { return ReadFile(opened_); }

  // One pixel of `window` as 8-bit RGB (ImageMagick writes 16 bits a channel unless told).
  std::string Pixel(unsigned long window, int x, int y) {
    const std::string path = sandbox_->home() + "/pixel.rgb";
    fs::remove(path);
    if (!hands_.Run({"import", "-window", std::to_string(window), "-crop",
                     "1x1+" + std::to_string(x) + "+" + std::to_string(y), "-depth", "8",
                     "rgb:" + path})) {
      return {};
    }
    return ReadFile(path);
  }
  bool Shows(unsigned long window, int x, int y, const unsigned char (&rgb)[3]) {
    const std::string pixel = Pixel(window, x, y);
    return pixel.size() == 3 && static_cast<unsigned char>(pixel[0]) == rgb[0] &&
           static_cast<unsigned char>(pixel[1]) == rgb[1] &&
           static_cast<unsigned char>(pixel[2]) == rgb[2];
  }
  bool LobbyNoticeShown() { return Shows(main_window_, 300, 20, kBandRgb); }
  // The pixel a notice check looked at, for a failure's message.
  std::string PixelAt(unsigned long window, int x, int y) {
    const std::string pixel = Pixel(window, x, y);
    char text[32] = "none";
    if (pixel.size() == 3) {
      std::snprintf(text, sizeof text, "%02x%02x%02x", static_cast<unsigned char>(pixel[0]),
                    static_cast<unsigned char>(pixel[1]), static_cast<unsigned char>(pixel[2]));
    }
    return std::string("pixel ") + text + " of window " + std::to_string(window) + "\n" +
           Describe();
  }

  // Starts the client and waits for its main window (not for the lobby page).
  void StartClient() {
    client_ = sandbox_->Start();
    ASSERT_TRUE(client_.running());
    std::vector<unsigned long> mains;
    ASSERT_TRUE(WaitUntil(
        [&] {
          mains = display_.WindowsTitled(kelvo::test::kMainWindowTitle);
          return mains.size() == 1;
        },
        kelvo::test::kStartLimit))
        << Describe();
    main_window_ = mains[0];
  }

  std::size_t LobbyShown() const { return log_->Count(Request("GET", "/veduz/ready")); }
  // Starts the client and waits for one more lobby page.
  void StartAndWaitForTheLobby() {
    const std::size_t shown = LobbyShown();
    StartClient();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(log_->WaitFor(Request("GET", "/veduz/ready"), shown + 1, kelvo::test::kStartLimit))
        << "the lobby page was not shown";
  }

  std::unique_ptr<FaultProxy> lobby_;
  std::unique_ptr<FaultProxy> portal_;
  std::string opened_;
};

TEST_F(NetworkFaults, TheLobbyUnreachableAtStartShowsANoticeAndComesBackByItself) {
  const Mode faults[] = {Mode::kRefuse,      Mode::kReset,    Mode::kHang,
                         Mode::kServerError, Mode::kHalfBody, Mode::kWrongCertificate};
  // KELVO_E2E_FAULT=<name> runs that fault alone (looking into one).
  const char* only = std::getenv("KELVO_E2E_FAULT");
  for (const Mode fault : faults) {
    if (only != nullptr && std::string(only) != FaultProxy::Name(fault))
      continue;
    SCOPED_TRACE(FaultProxy::Name(fault));
    lobby_->SetMode(fault);
    const std::size_t before = LobbyShown();
    StartClient();
    ASSERT_FALSE(HasFatalFailure());
    // A server that never answers is given up after the engine's limit (20 s), the report's
    // (3 s) and the certificate check's (5 s) before it.
    EXPECT_TRUE(WaitUntil([&] { return LobbyNoticeShown(); }, 90s))
        << "no notice in place of the lobby\n"
        << Describe();
    Screenshot(main_window_, std::string("lobby-notice-") + FaultProxy::Name(fault) + ".png");
    EXPECT_EQ(LobbyShown(), before);

    // The site comes back: the lobby follows without any input, at the latest after the longest
    // wait between tries (a minute) and a try that was under way.
    lobby_->SetMode(Mode::kPass);
    EXPECT_TRUE(log_->WaitFor(Request("GET", "/veduz/ready"), before + 1, 150s))
        << "the lobby did not come back by itself";
    EXPECT_TRUE(WaitUntil([&] { return !LobbyNoticeShown(); }, 30s)) << "the notice stayed";
    EXPECT_EQ(BrowserOpened(), "") << "a network failure started the system browser";

    client_.Kill();
  }
}

TEST_F(NetworkFaults, TheNoticesBandMovesTheWindowAndItsButtonsRetryAndExit) {
  lobby_->SetMode(Mode::kRefuse);
  StartClient();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(WaitUntil([&] { return LobbyNoticeShown(); }, 60s)) << PixelAt(main_window_, 300, 20);

  // The band moves the window while the notice shows.
  const kelvo::test::XRect at = display_.Geometry(main_window_);
  hands_.Activate(main_window_);
  ASSERT_TRUE(hands_.MoveTo(main_window_, 300, 20));
  EXPECT_TRUE(hands_.Run({"xdotool", "mousedown", "1"}));
  for (int step = 0; step < 6; ++step)
    hands_.Run({"xdotool", "mousemove_relative", "--", "20", "12"});
  EXPECT_TRUE(hands_.Run({"xdotool", "mouseup", "1"}));
  EXPECT_TRUE(WaitUntil([&] { return display_.Geometry(main_window_).x != at.x; }, 10s))
      << "the notice's band did not move the window";

  // 重试 and 退出 sit side by side below the message (network_notice.cc): in the 1100 x 750
  // main window below its 40-pixel band the message's middle is at y 395, the buttons at 425..461.
  lobby_->SetMode(Mode::kPass);
  const std::size_t before = LobbyShown();
  ClickIn(main_window_, 550 - 67, 443);
  EXPECT_TRUE(log_->WaitFor(Request("GET", "/veduz/ready"), before + 1, 20s))
      << "重试 did not load the lobby at once";

  client_.Kill();
  lobby_->SetMode(Mode::kRefuse);
  StartClient();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(WaitUntil([&] { return LobbyNoticeShown(); }, 60s)) << Describe();
  ClickIn(main_window_, 550 + 67, 443);
  EXPECT_EQ(client_.WaitForExit(60s), std::optional<int>(0)) << "退出 did not end the client";
}

TEST_F(NetworkFaults, AGameTabWhosePortalWentAwayShowsTheNoticeAndComesBack) {
  StartClientAndWaitForTheLobby();
  ASSERT_FALSE(HasFatalFailure());
  const unsigned long game = OpenGame(0);
  ASSERT_NE(game, 0u);
  const kelvo::test::XRect size = display_.Geometry(game);
  ASSERT_GT(size.width, 230);

  // A new account tab while the portal is down: the notice instead of a blank tab.
  portal_->SetMode(Mode::kRefuse);
  const std::size_t pages = log_->Count(Request("GET", "/game/0"));
  ClickIn(game, GamePoints::kItemX, GamePoints::ItemY(1));
  const int x = 230 + (size.width - 230) / 2;
  EXPECT_TRUE(WaitUntil([&] { return Shows(game, x, 100, kTabNoticeRgb); }, 60s))
      << "no notice in the new tab\n"
      << PixelAt(game, x, 100);
  Screenshot(game, "game-tab-notice-refuse.png");

  portal_->SetMode(Mode::kPass);
  EXPECT_TRUE(log_->WaitFor(Request("GET", "/game/0"), pages + 1, 150s))
      << "the tab did not load its page again by itself";
  EXPECT_TRUE(WaitUntil([&] { return !Shows(game, x, 100, kTabNoticeRgb); }, 30s));
  EXPECT_EQ(BrowserOpened(), "");
}

TEST_F(NetworkFaults, AHangingStartReportHoldsNeitherTheWindowNorTheLobbyForLong) {
  // With a working service the report comes before the lobby's first request.
  StartAndWaitForTheLobby();
  ASSERT_FALSE(HasFatalFailure());
  const auto requests = log_->Read();
  const auto report = std::find_if(requests.begin(), requests.end(), [](const SiteRequest& r) {
    return r.Is("POST", "/zezodarudi/start");
  });
  const auto lobby = std::find_if(requests.begin(), requests.end(),
                                  [](const SiteRequest& r) { return r.method == "GET"; });
  ASSERT_NE(report, requests.end());
  EXPECT_LT(report - requests.begin(), lobby - requests.begin())
      << "the lobby was asked for before the start report";
  client_.Kill();

  // The report's connection is taken and never answered: the window shows while it hangs, and
  // the lobby follows once the report gave up.
  const std::size_t shown = LobbyShown();
  lobby_->SetModeFor(Mode::kHang, 1);
  const int accepted = lobby_->accepted();
  StartClient();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(lobby_->accepted(), accepted + 1) << "the window waited for more than the report";
  EXPECT_EQ(LobbyShown(), shown);
  EXPECT_TRUE(log_->WaitFor(Request("GET", "/veduz/ready"), shown + 1, 60s))
      << "the lobby did not follow the report that gave up";

  // A hanging close report: every window goes first, the process ends within the report's bound.
  lobby_->SetModeFor(Mode::kHang, 1);
  display_.AskToClose(main_window_);
  EXPECT_TRUE(WaitUntil([&] { return !display_.IsShown(main_window_); }, 10s))
      << "the main window stayed while the close report hung";
  EXPECT_EQ(client_.WaitForExit(60s), std::optional<int>(0));
}

TEST_F(NetworkFaults, InterruptQuitAndTerminateEndTheClientWithItsCloseReport) {
  for (const int signal : {SIGINT, SIGQUIT, SIGTERM}) {
    SCOPED_TRACE(signal);
    StartAndWaitForTheLobby();
    ASSERT_FALSE(HasFatalFailure());
    const std::size_t reports = log_->Count(Request("POST", "/zezodarudi/close"));
    ASSERT_EQ(kill(client_.pid(), signal), 0);
    EXPECT_EQ(client_.WaitForExit(60s), std::optional<int>(0));
    EXPECT_EQ(log_->Count(Request("POST", "/zezodarudi/close")), reports + 1) << "no close report";
    client_.Kill();
  }
}

// The client's children (the engine's processes), from /proc.
std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::string state;
    pid_t ppid = 0;
    // The command name may hold spaces: the fields after its closing parenthesis count.
    const std::string line = ReadFile(entry.path().string() + "/stat");
    const auto close = line.rfind(')');
    if (close == std::string::npos)
      continue;
    std::istringstream rest(line.substr(close + 2));
    rest >> state >> ppid;
    if (ppid == parent)
      children.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return children;
}

TEST_F(NetworkFaults, LosingTheXServerEndsTheClientWithZeroAndLeavesNoProcess) {
  // An X server of its own, so that the test's display stays.
  const int number = 40 + getpid() % 50;
  const std::string display = ":" + std::to_string(number);
  kelvo::test::ChildProcess x = kelvo::test::ChildProcess::Spawn(
      {"Xvfb", display, "-nolisten", "tcp", "-screen", "0", "1280x1024x24"}, {},
      sandbox_->home() + "/xvfb.log");
  ASSERT_TRUE(
      WaitUntil([&] { return fs::exists("/tmp/.X11-unix/X" + std::to_string(number)); }, 30s));
  const char* saved = std::getenv("DISPLAY");
  const std::string test_display = saved ? saved : "";
  setenv("DISPLAY", display.c_str(), 1);
  const std::size_t shown = LobbyShown();
  client_ = sandbox_->Start();
  setenv("DISPLAY", test_display.c_str(), 1);
  ASSERT_TRUE(log_->WaitFor(Request("GET", "/veduz/ready"), shown + 1, kelvo::test::kStartLimit));
  const std::vector<pid_t> children = ChildrenOf(client_.pid());
  EXPECT_FALSE(children.empty()) << "no engine processes to watch";

  x.Kill();
  EXPECT_EQ(client_.WaitForExit(60s), std::optional<int>(0));
  EXPECT_TRUE(WaitUntil(
      [&] {
        for (pid_t child : children) {
          if (kill(child, 0) == 0 &&
              ReadFile("/proc/" + std::to_string(child) + "/stat").find(") Z") ==
                  std::string::npos) {
            return false;
          }
        }
        return true;
      },
      30s))
      << "an engine process outlived the client";
}

}  // namespace
}  // namespace kelvo::e2e
