// The real client under Xvfb: it starts, reports its start and shows the lobby page from a
// loopback HTTPS site with a CA of the test's own; a second start leaves quietly; closing through
// the window manager or the tray menu's exit reports the close and ends the process with 0; a
// killed lobby web process comes back once.
//
// The client's executable is linked into a scratch folder beside the test's CA bundle and the
// web-process extension, and every start gets private HOME and XDG folders. The site listens on
// LobbyHost, the address built into the client.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "build_settings.h"
#include "tests/app/x_windows.h"
#include "tests/support/tray_host/test_tray_host.h"
#include "tools/demo-site/demo_pki.h"
#include "tools/demo-site/demo_site_server.h"

namespace kelvo::app_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kelvo::demo::DemoRequest;
using kelvo::demo::DemoSiteServer;

constexpr char kTitle[] = "Kelvo游戏盒子";
constexpr char kIdentityFile[] = "{309D8FB6-2A8E-4A8D-8258-29D1174DAD1B}";
constexpr char kReportBody[] = R"({"uuid":"abc\n"})";
constexpr auto kStartLimit = 90s;

// --- Processes ---

struct ChildProcess {
  pid_t pid = -1;
  // The exit code once it ended by itself within `limit`; nullopt when it still runs or was
  // killed by a signal.
  std::optional<int> WaitForExit(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (pid > 0) {
      int status = 0;
      const pid_t done = waitpid(pid, &status, WNOHANG);
      if (done == pid) {
        pid = -1;
        if (WIFEXITED(status))
          return WEXITSTATUS(status);
        return std::nullopt;
      }
      if (std::chrono::steady_clock::now() > deadline)
        return std::nullopt;
      std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
  }
  void Kill() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      pid = -1;
    }
  }
};

// The live children of `parent` whose command name starts with `name`.
std::vector<pid_t> ChildrenNamed(pid_t parent, const std::string& name) {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string pid_text = entry.path().filename().string();
    if (pid_text.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos)
      continue;
    const std::string comm = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent && state != 'Z' && comm.rfind(name, 0) == 0)
      found.push_back(static_cast<pid_t>(std::stoi(pid_text)));
  }
  return found;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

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
    char pattern[] = "/tmp/kelvo-client-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    for (const char* folder : {"/data", "/config", "/cache", "/runtime"})
      fs::create_directories(home_ + folder);
    fs::permissions(home_ + "/runtime", fs::perms::owner_all);
    std::ofstream(home_ + "/data/" + kIdentityFile) << "abc\n";

    // The executable in a folder of its own, beside a CA bundle that holds only the test's CA.
    static int run = 0;
    bin_ = std::string(KELVO_TEST_SCRATCH) + "/run-" + std::to_string(getpid()) + "-" +
           std::to_string(++run);
    fs::create_directories(bin_);
    std::error_code linked;
    fs::create_hard_link(KELVO_CLIENT_EXE, bin_ + "/kelvo", linked);
    if (linked)
      fs::copy_file(KELVO_CLIENT_EXE, bin_ + "/kelvo");
    fs::create_directory_symlink(KELVO_CLIENT_WEBEXT_DIR, bin_ + "/webext");
    const auto ca = kelvo::demo::CertificateAuthority::Create("Kelvo client test CA", 2);
    std::ofstream(bin_ + "/curl-ca-bundle.crt") << ca.CertificatePem();

    const std::string host = kelvo::settings::LobbyHost;
    const auto colon = host.rfind(':');
    DemoSiteServer::Options options;
    options.address = host.substr(0, colon);
    options.port = static_cast<std::uint16_t>(std::stoi(host.substr(colon + 1)));
    options.root = KELVO_DEMO_SITE_ROOT;
    options.identity = ca.IssueServerIdentity(options.address, 2);
    site_ = std::make_unique<DemoSiteServer>(options);
    std::string error;
    ASSERT_TRUE(site_->Start(&error))
        << "the lobby site cannot listen on " << host << ": " << error;
  }

  void TearDown() override {
    for (ChildProcess* p : {&client_, &second_})
      p->Kill();
    if (site_)
      site_->Stop();
    std::error_code ignored;
    fs::remove_all(bin_, ignored);
    fs::remove_all(home_, ignored);
  }

  ChildProcess Start(bool with_display = true) {
    std::vector<std::string> env{
        "HOME=" + home_,
        "XDG_DATA_HOME=" + home_ + "/data",
        "XDG_CONFIG_HOME=" + home_ + "/config",
        "XDG_CACHE_HOME=" + home_ + "/cache",
        "XDG_RUNTIME_DIR=" + home_ + "/runtime",
        "GDK_BACKEND=x11",
    };
    for (const char* name : {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "PATH",
                             "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "LANG"}) {
      if (!with_display && std::string(name) == "DISPLAY")
        continue;
      if (const char* value = std::getenv(name))
        env.push_back(std::string(name) + "=" + value);
    }
    const std::string exe = bin_ + "/kelvo";
    const std::string log = bin_ + "/client.log";
    ChildProcess child;
    child.pid = fork();
    if (child.pid == 0) {
      const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
      }
      std::vector<char*> envp;
      for (auto& e : env)
        envp.push_back(e.data());
      envp.push_back(nullptr);
      char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
      execve(exe.c_str(), argv, envp.data());
      _exit(127);
    }
    return child;
  }

  // Starts the client and waits until the lobby page ran its script.
  void StartAndWaitForTheLobby() {
    client_ = Start();
    ASSERT_GT(client_.pid, 0);
    ASSERT_TRUE(site_->WaitFor([](const DemoRequest& r) { return Is(r, "GET", "/veduz/ready"); }, 1,
                               kStartLimit))
        << "the lobby page was not shown";
    ASSERT_TRUE(WaitUntil([this] { return display_.WindowsTitled(kTitle).size() == 1; }, 20s));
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
  std::string home_;
  std::string bin_;
  std::unique_ptr<DemoSiteServer> site_;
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
  EXPECT_EQ(display_.WindowsTitled(kTitle).size(), 1u);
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
  const auto windows = display_.WindowsTitled(kTitle);
  ASSERT_EQ(windows.size(), 1u);
  display_.AskToClose(windows[0]);
  EXPECT_EQ(client_.WaitForExit(30s), std::optional<int>(0));
  ExpectReport("/zezodarudi/close");
}

// A logout or `kill` sends SIGTERM: the client closes as from its window, with the close report.
TEST_F(ClientProcessTest, ATerminateRequestClosesWithTheReportAndEndsWithZero) {
  StartAndWaitForTheLobby();
  ASSERT_EQ(kill(client_.pid, SIGTERM), 0);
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
    exited = client_.WaitForExit(2s).has_value() || client_.pid < 0;
  }
  ASSERT_TRUE(exited) << "the tray menu's exit did not end the client";
  ExpectReport("/zezodarudi/close");
}

TEST_F(ClientProcessTest, AKilledLobbyWebProcessComesBackOnce) {
  StartAndWaitForTheLobby();
  const auto web_processes = [this] { return ChildrenNamed(client_.pid, "WebKitWebProces"); };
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
