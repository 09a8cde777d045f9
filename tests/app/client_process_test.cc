// The real client under Xvfb: it starts, reports its start and shows the lobby page from a
// loopback HTTPS site with a CA of the test's own; a second start leaves quietly; closing through
// the window manager or the tray menu's exit reports the close and ends the process with 0; a
// killed lobby web process comes back once.
//
// The client's executable is linked into a scratch folder beside the test's CA bundle and the
// web-process extension, and every start gets private HOME and XDG folders. The site listens on
// LobbyHost, the address built into the client.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/real_client/real_client.h"
#include "tests/support/tray_host/test_tray_host.h"

namespace kelvo::app_test {
namespace {

using namespace std::chrono_literals;
using kelvo::demo::DemoRequest;
using kelvo::demo::DemoSiteServer;
using kelvo::test::ChildProcess;
using kelvo::test::ClientSandbox;
using kelvo::test::DescendantsNamed;
using kelvo::test::kMainWindowTitle;
using kelvo::test::kReportBody;
using kelvo::test::kStartLimit;
using kelvo::test::WaitUntil;
using kelvo::test::XWindows;

bool Is(const DemoRequest& r, const char* method, const char* path) {
  return r.method == method && r.path == path;
}

std::size_t Count(const std::vector<DemoRequest>& requests, const char* method, const char* path) {
  std::size_t n = 0;
  for (const auto& r : requests)
    n += Is(r, method, path) ? 1 : 0;
  return n;
}

// --- The fixture ---

class ClientProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_.ok()) << "no display";
    std::string error;
    ASSERT_TRUE(sandbox_.StartSite(&error))
        << "the lobby site cannot listen on " << sandbox_.SiteOptions().address << ": " << error;
    site_ = &sandbox_.site();
  }

  void TearDown() override {
    client_.Kill();
    second_.Kill();
  }

  ChildProcess Start(bool with_display = true) {
    ClientSandbox::StartOptions options;
    options.with_display = with_display;
    return sandbox_.Start(options);
  }

  // Starts the client and waits until the lobby page ran its script.
  void StartAndWaitForTheLobby() {
    client_ = Start();
    ASSERT_GT(client_.pid(), 0);
    ASSERT_TRUE(site_->WaitFor([](const DemoRequest& r) { return Is(r, "GET", "/veduz/ready"); }, 1,
                               kStartLimit))
        << "the lobby page was not shown";
    ASSERT_TRUE(
        WaitUntil([this] { return display_.WindowsTitled(kMainWindowTitle).size() == 1; }, 20s));
  }

  void ExpectReport(const char* path) {
    ASSERT_TRUE(site_->WaitFor([&](const DemoRequest& r) { return Is(r, "POST", path); }, 1, 20s))
        << path;
    for (const DemoRequest& r : site_->Requests()) {
      if (Is(r, "POST", path)) {
        EXPECT_EQ(r.body, kReportBody) << path;
        EXPECT_EQ(r.content_type, "application/x-www-form-urlencoded") << path;
      }
    }
    EXPECT_EQ(Count(site_->Requests(), "POST", path), 1u) << path;
  }

  XWindows display_;
  ClientSandbox sandbox_{KELVO_TEST_SCRATCH};
  DemoSiteServer* site_ = nullptr;
  ChildProcess client_;
  ChildProcess second_;
};

TEST_F(ClientProcessTest, StartsReportsShowsTheLobbyAndRefusesASecondInstance) {
  StartAndWaitForTheLobby();
  ExpectReport("/zezodarudi/start");
  // The report went before the page was asked for: the window comes up only after it.
  const auto requests = site_->Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_TRUE(Is(requests.front(), "POST", "/zezodarudi/start"));
  EXPECT_EQ(Count(requests, "GET", "/veduz/index.html"), 1u);

  second_ = Start();
  EXPECT_EQ(second_.WaitForExit(30s), std::optional<int>(0));
  EXPECT_EQ(Count(site_->Requests(), "POST", "/zezodarudi/start"), 1u);
  EXPECT_EQ(display_.WindowsTitled(kMainWindowTitle).size(), 1u);
  EXPECT_EQ(client_.WaitForExit(0ms), std::nullopt) << "the first instance still runs";
}

// Without a display nothing can be shown: the client ends at once, before its start report, and
// does not keep the single-instance guard from a later start that has one.
TEST_F(ClientProcessTest, WithoutADisplayItEndsAtOnceAndKeepsNoGuard) {
  client_ = Start(/*with_display=*/false);
  EXPECT_EQ(client_.WaitForExit(30s), std::optional<int>(0));
  EXPECT_EQ(Count(site_->Requests(), "POST", "/zezodarudi/start"), 0u);
  StartAndWaitForTheLobby();
}

TEST_F(ClientProcessTest, TheWindowManagersCloseReportsAndEndsWithZero) {
  StartAndWaitForTheLobby();
  const auto windows = display_.WindowsTitled(kMainWindowTitle);
  ASSERT_EQ(windows.size(), 1u);
  display_.AskToClose(windows[0]);
  EXPECT_EQ(client_.WaitForExit(30s), std::optional<int>(0));
  ExpectReport("/zezodarudi/close");
}

// A logout or `kill` sends SIGTERM: the client closes as from its window, with the close report.
TEST_F(ClientProcessTest, ATerminateRequestClosesWithTheReportAndEndsWithZero) {
  StartAndWaitForTheLobby();
  ASSERT_EQ(kill(client_.pid(), SIGTERM), 0);
  EXPECT_EQ(client_.WaitForExit(30s), std::optional<int>(0));
  ExpectReport("/zezodarudi/close");
}

TEST_F(ClientProcessTest, TheTrayMenusExitReportsAndEndsWithZero) {
  TestTrayHost tray;
  StartAndWaitForTheLobby();
  const auto items = tray.WaitForItems(20s);
  ASSERT_EQ(items.size(), 1u) << "the client's tray icon did not register";
  ASSERT_TRUE(TestTrayHost::Click(items[0], "ContextMenu", 200, 200));
  // The menu holds "显示主界面", a separator and "退出": the last item, chosen by keyboard.
  bool exited = false;
  for (int attempt = 0; attempt < 10 && !exited; ++attempt) {
    std::this_thread::sleep_for(500ms);
    std::system("xdotool key Up Return");
    exited = client_.WaitForExit(2s).has_value() || !client_.running();
  }
  ASSERT_TRUE(exited) << "the tray menu's exit did not end the client";
  ExpectReport("/zezodarudi/close");
}

TEST_F(ClientProcessTest, AKilledLobbyWebProcessComesBackOnce) {
  StartAndWaitForTheLobby();
  // At any depth: WebKit's sandbox puts its launcher between the client and its web processes.
  const auto web_processes = [this] { return DescendantsNamed(client_.pid(), "WebKitWebProces"); };
  ASSERT_TRUE(WaitUntil([&] { return !web_processes().empty(); }, 10s));
  for (pid_t pid : web_processes())
    kill(pid, SIGKILL);
  ASSERT_TRUE(site_->WaitFor([](const DemoRequest& r) { return Is(r, "GET", "/veduz/ready"); }, 2,
                             kStartLimit))
      << "the lobby page did not come back";

  // A second crash within a minute is left for the user's reload.
  ASSERT_TRUE(WaitUntil([&] { return !web_processes().empty(); }, 10s));
  for (pid_t pid : web_processes())
    kill(pid, SIGKILL);
  std::this_thread::sleep_for(5s);
  EXPECT_EQ(Count(site_->Requests(), "GET", "/veduz/ready"), 2u);
  EXPECT_EQ(client_.WaitForExit(0ms), std::nullopt) << "the client still runs";
}

}  // namespace
}  // namespace kelvo::app_test
