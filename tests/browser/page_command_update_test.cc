// The update's transfer against HTTPS servers on loopback with a CA of the test's own: where the
// file goes, that only a started installer ends the client, and that a redirect to plain http is
// not followed. Most cases replace the start; the last ones download real script installers and
// let the Windows-API layer verify and run them.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/system/module_path.h"
#include "src/browser/update_command.h"
#include "src/data/data_directory.h"
#include "tests/browser/browser_test_env.h"
#include "tests/platform/win/files/test_pki.h"
#include "tests/support/display/loopback_server.h"
#include "tools/demo-site/demo_pki.h"
#include "tools/sign_installer/installer_signer.h"

namespace kelvo::browser_test {
namespace {

using kelvo::test::LoopbackServer;
using kelvo::test::Response;

// Filler for the tests that replace the start; it is never run, only compared byte for byte with
// the download.
const std::string kInstaller(4096, 'I');

// Counts the requests to close that an update sends. WM_CLOSE ends in Proc and the window lives
// on, so a test can also show that no request came.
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

// Downloads run against two servers, one with TLS and one plain, into a folder made anew for each
// test. Run() drives an update to its end, after which started_, main_.closes and the folder tell
// what happened.
class UpdateTest : public BrowserTest {
 protected:
  // Runs again for UpdateInstallerTest, which inherits it, so that suite gets its own CA, bundle
  // and servers.
  static void SetUpTestSuite() {
    // The HTTP client trusts the bundle beside the executable and nothing else.
    std::vector<char> exe(4096);
    const DWORD length = GetModuleFileNameA(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    const auto bundle =
        std::filesystem::path(std::string(exe.data(), length)).parent_path() / "curl-ca-bundle.crt";
    const auto ca = kelvo::demo::CertificateAuthority::Create("Kelvo update test CA", 2);
    // The temporary stream is closed at the end of the statement, so the bundle is complete on
    // disk before any client reads it.
    std::ofstream(bundle, std::ios::binary) << ca.CertificatePem();
    const auto identity = ca.IssueServerIdentity("127.0.0.1", 2);
    // GLib reads the certificate and its private key from one PEM text, hence the joined string;
    // -1 means that it ends at the null.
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
    // The hooks hold `this`, so an update that is still running has to end before the fixture goes
    // away.
    kelvo::update::CancelUpdate();
    BrowserTest::TearDown();
  }

  // Runs an update to its end; `verified` is what starting the installer answers, nothing for
  // the real verification and start.
  bool Run(const std::string& url, std::optional<bool> verified) {
    kelvo::update::UpdateHooks hooks;
    hooks.folder = [this] { return folder_; };
    // Left unset, hooks.start makes the update verify and start the file itself. Otherwise the
    // path is recorded and the given answer returned.
    if (verified) {
      hooks.start = [this, verified](const std::string& path) {
        started_.push_back(path);
        return *verified;
      };
    }
    // False here means that the update was refused outright; further down it means that it did not
    // end within 30 seconds.
    if (!kelvo::update::StartUpdate(url, main_.hwnd(), hooks))
      return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The loop has to be pumped while waiting, because the test shares its thread with the windows
    // that get the messages.
    while (kelvo::update::UpdateRunning() && std::chrono::steady_clock::now() < deadline) {
      Pump();
      g_usleep(2000);
    }
    // Delivers what was posted as the update ended, so that main_.closes is final when the caller
    // reads it.
    Pump();
    return !kelvo::update::UpdateRunning();
  }
  // A file that is missing reads as an empty text, so a test that means "absent" has to ask the
  // file system.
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
  // The start was tried once and answered false; the file remains and the main window is not asked
  // to close.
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
  // The name comes from the address first asked for, not from the redirect's target:
  // "to-https.exe" holds the bytes served as "target.exe".
  EXPECT_EQ(Downloaded("to-https.exe"), kInstaller);

  plain_->Serve("/dl/setup.exe", Response::Of("application/octet-stream", kInstaller, {}));
  Response to_http =
      Response::Of("text/plain", "moved", {"Location: " + plain_->Url("/dl/setup.exe")});
  to_http.status = 302;
  tls_->Serve("/to-http.exe", to_http);
  // The first half started an installer and closed the client, so both records are cleared before
  // the refusal is checked.
  started_.clear();
  main_.closes = 0;
  ASSERT_TRUE(Run(tls_->Url("/to-http.exe"), true));
  // No request at all arrived at the plain server: the redirect is refused before a connection is
  // made, not after the transfer.
  EXPECT_TRUE(plain_->Requests().empty());
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/to-http.exe"));
  EXPECT_TRUE(started_.empty());
  EXPECT_EQ(main_.closes, 0);
}

TEST_F(UpdateTest, NamesThatLeaveTheFolderDownloadNothing) {
  // The server is shared by the suite and its list keeps growing, so the count is compared with
  // the one from before.
  const std::size_t before = tls_->Requests().size();
  for (const char* path : {"/dl/..", "/dl/", "/dl/.", "/dl/a%00b\\..\\.."}) {
    EXPECT_FALSE(kelvo::update::StartUpdate(tls_->Url(path), main_.hwnd())) << path;
  }
  EXPECT_EQ(tls_->Requests().size(), before);
}

// Addresses a hostile page may pass to "update", each beside a file of the user's with the same
// name in the application-data folder. Only https is fetched; whatever arrives lands in the
// client's own update folder, under the name the path gives, and the user's file stays as it was.
TEST_F(UpdateTest, HostileAddressesNeverTouchTheUsersFiles) {
  const std::string appdata = kelvo::GetAppDataPath();
  const std::string update = kelvo::update::UpdateFolder();
  ASSERT_FALSE(appdata.empty());
  std::filesystem::create_directories(appdata);
  ASSERT_NE(update.rfind(kelvo::GetDataDirectory() + "/", 0), std::string::npos);
  tls_->Serve("/dl/setup.exe", Response::Of("application/octet-stream", kInstaller, {}));
  Response missing = Response::Html("<h1>not here</h1>");
  missing.status = 404;
  tls_->Serve("/dl/precious.txt", missing);
  plain_->Serve("/precious.txt", Response::Of("application/octet-stream", kInstaller, {}));
  // A port nothing listens on.
  int closed_port = 0;
  {
    const LoopbackServer closed;
    closed_port = closed.port();
  }

  const struct {
    const char* name;
    std::string url;
    bool started;       // the command took it and a transfer ran
    std::string lands;  // the file the download may leave in the update folder; "" for none
  } cases[] = {
      {"plain http", plain_->Url("/precious.txt"), false, ""},
      {"file", "file://" + appdata + "/precious.txt", false, ""},
      {"gopher", "gopher://127.0.0.1:" + std::to_string(plain_->port()) + "/_precious.txt", false,
       ""},
      {"dict", "dict://127.0.0.1:" + std::to_string(plain_->port()) + "/precious.txt", false, ""},
      {"404", tls_->Url("/dl/precious.txt"), true, "precious.txt"},
      {"refused", "https://127.0.0.1:" + std::to_string(closed_port) + "/precious.txt", true, ""},
      {"name in the query", tls_->Url("/dl/setup.exe?y=/.profile"), true, "setup.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(update);
    for (const char* name : {"/precious.txt", "/.profile", "/setup.exe"})
      std::ofstream(appdata + name, std::ios::binary | std::ios::trunc) << "the user's own";
    const std::size_t plain_requests = plain_->Requests().size();
    started_.clear();

    kelvo::update::UpdateHooks hooks;
    hooks.start = [this](const std::string& path) {
      started_.push_back(path);
      return false;
    };
    const bool taken = kelvo::update::StartUpdate(c.url, main_.hwnd(), hooks);
    EXPECT_EQ(taken, c.started);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (kelvo::update::UpdateRunning() && std::chrono::steady_clock::now() < deadline) {
      Pump();
      g_usleep(2000);
    }
    Pump();
    ASSERT_FALSE(kelvo::update::UpdateRunning());

    EXPECT_EQ(plain_->Requests().size(), plain_requests);
    for (const char* name : {"/precious.txt", "/.profile", "/setup.exe"}) {
      std::ifstream in(appdata + name, std::ios::binary);
      EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
                "the user's own")
          << name;
    }
    // Nothing but the finished download is left in the update folder: no partial file.
    std::vector<std::string> left;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(update, error))
      left.push_back(entry.path().filename().string());
    EXPECT_EQ(left,
              c.lands.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.lands});
    EXPECT_EQ(started_, c.lands.empty() ? std::vector<std::string>{}
                                        : std::vector<std::string>{update + "/" + c.lands});
    EXPECT_EQ(main_.closes, 0);
  }
}

// Script installers, as the update server would hand them out, that write their arguments into a
// marker file: signed with the build's development signer (whose CA is built in as the update
// trust anchor), by a stranger, not at all, or signed and then altered.
class UpdateInstallerTest : public UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    signing_ = root() + "/signing";
    std::filesystem::create_directories(signing_);
    marker_ = root() + "/installed";
  }

  // The script writes each argument on a line of its own. It fills a ".tmp" file and then renames
  // it, so Marker() can never read a half-written one.
  std::string Script() const {
    return "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + marker_ +
           ".tmp'\nmv '" + marker_ + ".tmp' '" + marker_ + "'\nexit 0\n";
  }
  // The installer's bytes, signed with `certificate` and `key` (PEM files) unless they are empty.
  std::string Installer(const std::string& certificate, const std::string& key) const {
    const std::string script = signing_ + "/installer.sh";
    // This stream, too, closes at the end of the statement, before SignInstaller reads the script.
    std::ofstream(script, std::ios::binary | std::ios::trunc) << Script();
    if (certificate.empty())
      return Script();
    const std::string signed_path = signing_ + "/installer.signed";
    std::string error;
    EXPECT_TRUE(
        kelvo::tools::SignInstaller(script, signed_path, {certificate, key, {}, {}}, &error))
        << error;
    std::ifstream in(signed_path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Waits up to five seconds for the marker.
  std::optional<std::string> Marker() const {
    for (int i = 0; i < 500; ++i) {
      std::ifstream in(marker_, std::ios::binary);
      if (in)
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      g_usleep(10000);
    }
    return std::nullopt;
  }

  std::string signing_;
  std::string marker_;
};

// Passing no answer to Run() leaves verification and start to the real code, so the marker proves
// that the script truly ran.
TEST_F(UpdateInstallerTest, ASignedInstallerRunsWithSilentUpdateArgumentsAndTheClientEnds) {
  if (std::string(KELVO_DEV_SIGNER_CERT).empty())
    GTEST_SKIP() << "the build's update anchors are not the development CA";
  const std::string installer = Installer(KELVO_DEV_SIGNER_CERT, KELVO_DEV_SIGNER_KEY);
  tls_->Serve("/dl/setup.exe", Response::Of("application/octet-stream", installer, {}));
  ASSERT_TRUE(Run(tls_->Url("/dl/setup.exe"), std::nullopt));
  // Exactly two arguments, "/S" and "/U", in this order.
  EXPECT_EQ(Marker(), "/S\n/U\n");
  EXPECT_EQ(main_.closes, 1);
  // The download itself stays as it arrived: not made executable, not changed.
  EXPECT_EQ(Downloaded("setup.exe"), installer);
  struct stat st {};
  ASSERT_EQ(stat((folder_ + "/setup.exe").c_str(), &st), 0);
  // 0111 covers the execute bits of owner, group and others.
  EXPECT_EQ(st.st_mode & 0111, 0U);
}

TEST_F(UpdateInstallerTest, UnsignedTamperedOrStrangersInstallersStayAndTheClientRuns) {
  const kelvo::test::Identity stranger_ca("Someone else's CA", nullptr,
                                          {.is_ca = true, .not_after_days = 3650});
  // Properly signed, but under a CA that is not the update's trust anchor, so a signature alone
  // must not be enough.
  const kelvo::test::Identity stranger("Someone else", &stranger_ca, {});
  // Stays empty when the build has no development signer, and the loop below then leaves that case
  // out.
  std::string tampered;
  if (!std::string(KELVO_DEV_SIGNER_CERT).empty()) {
    tampered = Installer(KELVO_DEV_SIGNER_CERT, KELVO_DEV_SIGNER_KEY);
    // One flipped bit after signing has to be enough for a refusal.
    tampered[12] ^= 0x01;
  }
  struct Case {
    std::string name;
    std::string bytes;
  };
  const Case cases[] = {
      {"unsigned.exe", Installer("", "")},
      {"stranger.exe", Installer(stranger.WriteCert(signing_ + "/stranger.pem"),
                                 stranger.WriteKey(signing_ + "/stranger.key"))},
      {"tampered.exe", tampered},
  };
  for (const Case& c : cases) {
    if (c.bytes.empty())
      continue;
    tls_->Serve("/dl/" + c.name, Response::Of("application/octet-stream", c.bytes, {}));
    ASSERT_TRUE(Run(tls_->Url("/dl/" + c.name), std::nullopt)) << c.name;
    EXPECT_EQ(Downloaded(c.name), c.bytes) << c.name;
  }
  // An installer runs as a process of its own, so one started by mistake gets 200 ms to write its
  // marker before its absence is checked.
  g_usleep(200000);
  EXPECT_FALSE(std::filesystem::exists(marker_));
  EXPECT_EQ(main_.closes, 0);
}

}  // namespace
}  // namespace kelvo::browser_test
