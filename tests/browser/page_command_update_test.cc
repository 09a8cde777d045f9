// The update's transfer against HTTPS servers on loopback with a CA of the test's own: where the
// file goes, that only a verified installer ends the client, and that a redirect to plain http is
// not followed. Verification itself belongs to the Windows-API layer and is replaced here.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win/system/module_path.h"
#include "src/browser/update_command.h"
#include "tests/browser/browser_test_env.h"
#include "tests/platform/engine/webkit/loopback_server.h"
#include "tools/demo-site/demo_pki.h"

namespace kelvo::browser_test {
namespace {

using kelvo::engine::test::LoopbackServer;
using kelvo::engine::test::Response;

const std::string kInstaller(4096, 'I');

class MainWindow {
 public:
  MainWindow() {
    static const bool registered = [] {
      WNDCLASSEXW wc;
      wc.lpfnWndProc = Proc;
      wc.lpszClassName = u"KelvoUpdateTestMain";
      return RegisterClassExW(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    hwnd_ = CreateWindowExW(0, u"KelvoUpdateTestMain", u"Kelvo", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                            100, nullptr, nullptr, nullptr, this);
  }
  ~MainWindow() {
    if (IsWindow(hwnd_))
      DestroyWindow(hwnd_);
  }
  HWND hwnd() const { return hwnd_; }
  int closes = 0;

 private:
  static LRESULT Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self != nullptr && message == WM_CLOSE) {
      ++self->closes;
      return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  HWND hwnd_ = nullptr;
};

class UpdateTest : public BrowserTest {
 protected:
  static void SetUpTestSuite() {
    // The HTTP client trusts the bundle beside the executable and nothing else.
    std::vector<char> exe(4096);
    const DWORD length = GetModuleFileNameA(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    const auto bundle =
        std::filesystem::path(std::string(exe.data(), length)).parent_path() / "curl-ca-bundle.crt";
    const auto ca = kelvo::demo::CertificateAuthority::Create("Kelvo update test CA", 2);
    std::ofstream(bundle, std::ios::binary) << ca.CertificatePem();
    const auto identity = ca.IssueServerIdentity("127.0.0.1", 2);
    const std::string pem = identity.certificate_pem + identity.key_pem;
    GTlsCertificate* certificate = g_tls_certificate_new_from_pem(pem.c_str(), -1, nullptr);
    ASSERT_NE(certificate, nullptr);
    tls_ = new LoopbackServer(certificate);
    g_object_unref(certificate);
    plain_ = new LoopbackServer();
  }

  void SetUp() override {
    BrowserTest::SetUp();
    folder_ = root() + "/appdata";
    std::filesystem::create_directories(folder_);
    started_.clear();
  }
  void TearDown() override {
    kelvo::update::CancelUpdate();
    BrowserTest::TearDown();
  }

  // Runs an update to its end; `verified` is what verification answers.
  bool Run(const std::string& url, bool verified) {
    kelvo::update::UpdateHooks hooks;
    hooks.folder = [this] { return folder_; };
    hooks.verify_and_start = [this, verified](const std::string& path) {
      started_.push_back(path);
      return verified;
    };
    if (!kelvo::update::StartUpdate(url, main_.hwnd(), hooks))
      return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (kelvo::update::UpdateRunning() && std::chrono::steady_clock::now() < deadline) {
      Pump();
      g_usleep(2000);
    }
    Pump();
    return !kelvo::update::UpdateRunning();
  }
  std::string Downloaded(const std::string& name) const {
    std::ifstream in(folder_ + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  static LoopbackServer* tls_;
  static LoopbackServer* plain_;
  MainWindow main_;
  std::string folder_;
  std::vector<std::string> started_;
};

LoopbackServer* UpdateTest::tls_ = nullptr;
LoopbackServer* UpdateTest::plain_ = nullptr;

TEST_F(UpdateTest, AVerifiedInstallerIsStartedFromTheApplicationDataFolderAndTheClientEnds) {
  tls_->Serve("/dl/setup.exe", Response::Of("application/octet-stream", kInstaller, {}));
  ASSERT_TRUE(Run(tls_->Url("/dl/setup.exe"), true));
  EXPECT_EQ(Downloaded("setup.exe"), kInstaller);
  EXPECT_EQ(started_, (std::vector<std::string>{folder_ + "/setup.exe"}));
  EXPECT_EQ(main_.closes, 1);
}

TEST_F(UpdateTest, AFileThatDoesNotVerifyStaysAndTheClientRuns) {
  tls_->Serve("/dl/unsigned.exe", Response::Of("application/octet-stream", kInstaller, {}));
  ASSERT_TRUE(Run(tls_->Url("/dl/unsigned.exe"), false));
  EXPECT_EQ(Downloaded("unsigned.exe"), kInstaller);
  EXPECT_EQ(started_.size(), 1u);
  EXPECT_EQ(main_.closes, 0);
}

TEST_F(UpdateTest, RedirectsAreFollowedOverHttpsOnly) {
  tls_->Serve("/dl/target.exe", Response::Of("application/octet-stream", kInstaller, {}));
  Response to_https =
      Response::Of("text/plain", "moved", {"Location: " + tls_->Url("/dl/target.exe")});
  to_https.status = 302;
  tls_->Serve("/to-https.exe", to_https);
  ASSERT_TRUE(Run(tls_->Url("/to-https.exe"), true));
  EXPECT_EQ(Downloaded("to-https.exe"), kInstaller);

  plain_->Serve("/dl/setup.exe", Response::Of("application/octet-stream", kInstaller, {}));
  Response to_http =
      Response::Of("text/plain", "moved", {"Location: " + plain_->Url("/dl/setup.exe")});
  to_http.status = 302;
  tls_->Serve("/to-http.exe", to_http);
  started_.clear();
  main_.closes = 0;
  ASSERT_TRUE(Run(tls_->Url("/to-http.exe"), true));
  EXPECT_TRUE(plain_->Requests().empty());
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/to-http.exe"));
  EXPECT_TRUE(started_.empty());
  EXPECT_EQ(main_.closes, 0);
}

TEST_F(UpdateTest, NamesThatLeaveTheFolderDownloadNothing) {
  const std::size_t before = tls_->Requests().size();
  for (const char* path : {"/dl/..", "/dl/", "/dl/.", "/dl/a%00b\\..\\.."}) {
    EXPECT_FALSE(kelvo::update::StartUpdate(tls_->Url(path), main_.hwnd())) << path;
  }
  EXPECT_EQ(tls_->Requests().size(), before);
}

}  // namespace
}  // namespace kelvo::browser_test
