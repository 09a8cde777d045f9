// The client on a desktop whose session bus starts the desktop's keyring, as a new user has it:
// no keyring yet, so the first password the client keeps opens the keyring's "new keyring"
// prompt. The prompt waits for the user for as long as it likes; the client does not.
#include <gtest/gtest.h>

#include <signal.h>

#include <cctype>
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <tuple>

#include <nlohmann/json.hpp>

#include "src/data/trumpet_password.h"
#include "tests/e2e/client_session.h"
#include "tests/support/keyring/keyring_bus.h"

namespace kelvo::e2e {
namespace {

namespace fs = std::filesystem;
using kelvo::test::WaitUntil;

// Byte 5 of a protection blob names where its key lives.
constexpr int kKeyInKeyFile = 1;
constexpr int kKeyInKeyring = 2;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string FirstLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

pid_t ParentOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("PPid:"))
      return std::stoi(line.substr(5));
  }
  return 0;
}

// Whether a web process below the client at `client` runs in a mount namespace of its own, i.e.
// WebKit's sandbox is in effect (bubblewrap stands between the two).
bool WebProcessSandboxed(pid_t client) {
  const fs::path theirs = fs::read_symlink("/proc/" + std::to_string(client) + "/ns/mnt");
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0])) ||
        !FirstLine(entry.path() / "comm").starts_with("WebKitWebProces"))
      continue;
    pid_t pid = std::stoi(name);
    for (int up = 0; up < 6 && pid > 1; ++up) {
      pid = ParentOf(pid);
      if (pid == client) {
        std::error_code ignored;
        if (fs::read_symlink(entry.path() / "ns/mnt", ignored) != theirs)
          return true;
        break;
      }
    }
  }
  return false;
}

class KeyringDesktop : public ClientSession {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_.ok()) << "no display";
    fs::create_directories(KELVO_E2E_ARTEFACTS);
    // The keyring's bus first: the tray host and the client use it, and the client sandbox leaves
    // the Secret Service's name to the keyring it finds there.
    keyring_ =
        std::make_unique<kelvo::test::KeyringBus>(std::string(KELVO_TEST_SCRATCH) + "/keyring");
    ASSERT_TRUE(keyring_->ok()) << "no bus:\n" << ReadFile(keyring_->log_file());
    ASSERT_TRUE(keyring_->Activate(30s)) << "no keyring:\n" << ReadFile(keyring_->log_file());
    openbox_ = std::make_unique<kelvo::test::WindowManager>(
        std::string(KELVO_TEST_SCRATCH) + "/openbox", 30s);
    ASSERT_TRUE(openbox_->ok()) << "openbox did not start: see " << openbox_->log_file();
    tray_ = std::make_unique<kelvo::test::TestTrayHost>();
    sandbox_ = std::make_unique<kelvo::test::ClientSandbox>(KELVO_TEST_SCRATCH);
    // The demo lobby, which also tells the site what `getprimaryaccount` answered it.
    kelvo::demo::DemoSiteServer::Options site = sandbox_->SiteOptions();
    const std::string lobby = std::string(KELVO_TEST_SCRATCH) + "/lobby";
    fs::remove_all(lobby);
    fs::copy(site.root, lobby, fs::copy_options::recursive);
    std::ofstream(lobby + "/veduz/lobby.js", std::ios::app)
        << "\nif (bridge(\"getprimaryaccount\"))\n"
           "  fetch(\"/probe/primary?answer=\" + "
           "encodeURIComponent(window.getprimaryaccount()));\n";
    site.root = lobby;
    std::string error;
    ASSERT_TRUE(sandbox_->StartSite(site, &error)) << "the demo site cannot listen: " << error;
    log_ = std::make_unique<SiteLog>(sandbox_->site_log_file());
  }
  void TearDown() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (HasFailure() && info != nullptr && keyring_) {
      std::error_code ignored;
      fs::copy_file(keyring_->log_file(),
                    Artefact(std::string("failed-") + info->name() + "-keyring.log"),
                    fs::copy_options::overwrite_existing, ignored);
    }
    ClientSession::TearDown();
    keyring_.reset();
  }

  std::string AccountsFile() const { return DataFolder() + "/recordData/trumpet"; }

  // The lobby's login box, as a user fills it.
  void LogIn(const std::string& account, const std::string& password) {
    ClickIn(main_window_, LobbyPoints::kLoginX, LobbyPoints::kLoginY);
    std::this_thread::sleep_for(1s);  // the box fades in; typing before lands nowhere
    Press({"ctrl+a"});
    EXPECT_TRUE(hands_.Type(account));
    Press({"Tab"});
    Press({"ctrl+a"});
    EXPECT_TRUE(hands_.Type(password));
    Press({"Return"});
  }

  // Where the key of `account`'s stored password lives: 1 key file, 2 keyring; 0 when the
  // account is not stored (yet), -1 when its password is no blob of ours.
  int KeySourceOf(const std::string& account) {
    const nlohmann::json list = nlohmann::json::parse(ReadFile(AccountsFile()), nullptr, false);
    if (!list.is_array())
      return 0;
    for (const nlohmann::json& entry : list) {
      if (entry.value("account", "") != account)
        continue;
      const std::optional<std::string> blob = kelvo::DecodeBase64(entry.value("password", ""));
      return blob && blob->size() > 5 && blob->starts_with("KVDP")
                 ? static_cast<unsigned char>((*blob)[5])
                 : -1;
    }
    return 0;
  }

  // Presses the boss key until the main window is shown (or hidden). The lobby binds it once it
  // has loaded, which the test cannot see: a press before that does nothing.
  bool BossKeyUntil(bool shown) {
    for (int attempt = 0; attempt < 6; ++attempt) {
      Press({"ctrl+alt+z"});
      if (WaitUntil([&] { return display_.IsShown(main_window_) == shown; }, 10s))
        return true;
    }
    return false;
  }

  std::unique_ptr<kelvo::test::KeyringBus> keyring_;
};

// The save waits for the prompt; the windows do not: a game window opens, a hotkey hides and
// shows the windows, which paint again, and the save completes under the keyring once the user
// has answered.
TEST_F(KeyringDesktop, APasswordSaveWaitsForThePromptWhileTheWindowsGoOn) {
  StartClientAndWaitForTheLobby();
  LogIn("alice", "pw-alice");
  const unsigned long prompt = keyring_->WaitForPrompt(60s);
  ASSERT_NE(prompt, 0u) << "no keyring prompt\n" << Describe();
  Screenshot(0, "keyring-prompt.png");

  // The user puts the prompt aside (while shown it holds the keyboard) and goes on: a game
  // window opens and shows its page, and the boss key hides every window and shows them again.
  ASSERT_TRUE(keyring_->PutAside(prompt));
  const unsigned long game = OpenGame(0);
  ASSERT_NE(game, 0u);
  hands_.Activate(main_window_);
  ASSERT_TRUE(BossKeyUntil(/*shown=*/false)) << "the boss key did nothing\n" << Describe();
  EXPECT_FALSE(display_.IsShown(game));
  ASSERT_TRUE(BossKeyUntil(/*shown=*/true)) << "the boss key did not show it again\n" << Describe();
  // Shown again means painted again: the screen shows the lobby's settings and the game's page
  // where the windows are, not empty windows.
  std::this_thread::sleep_for(1s);
  for (const auto& [window, x, y] :
       {std::tuple{main_window_, 800, 100}, std::tuple{game, 240, 85}}) {
    const kelvo::test::XRect at = display_.Geometry(window);
    const std::string pixels = Pixels(0, at.x + x, at.y + y, 200, 100);
    ASSERT_FALSE(pixels.empty());
    EXPECT_NE(pixels.find_first_not_of(pixels[0]), std::string::npos) << "an unpainted window";
  }
  Screenshot(0, "keyring-prompt-aside.png");
  EXPECT_EQ(KeySourceOf("alice"), 0) << "stored before the keyring answered";

  ASSERT_TRUE(keyring_->AnswerNewKeyring(prompt, "keyring-password"));
  EXPECT_TRUE(WaitUntil([&] { return KeySourceOf("alice") != 0; }, 60s))
      << ReadFile(AccountsFile());
  EXPECT_EQ(KeySourceOf("alice"), kKeyInKeyring);
  EXPECT_TRUE(keyring_->HasDefaultKeyring());
  EXPECT_EQ(ReadFile(AccountsFile()).find("pw-alice"), std::string::npos);
  EXPECT_EQ(client_.WaitForExit(0ms), std::nullopt);
}

// A password sealed under the keyring reaches the lobby's `getprimaryaccount` with WebKit's sandbox
// on: the web process, which has neither the session bus nor the keyring, asks the browser
// process.
TEST_F(KeyringDesktop, GetPrimaryAccountAnswersAKeyringPasswordInTheSandbox) {
  const char* unsandboxed = std::getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS");
  const std::string saved = unsandboxed != nullptr ? unsandboxed : "";
  unsetenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS");
  StartClientAndWaitForTheLobby();
  LogIn("alice", "pw-alice");
  const unsigned long prompt = keyring_->WaitForPrompt(60s);
  ASSERT_NE(prompt, 0u) << "no keyring prompt\n" << Describe();
  ASSERT_TRUE(keyring_->AnswerNewKeyring(prompt, "keyring-password"));
  ASSERT_TRUE(WaitUntil([&] { return KeySourceOf("alice") == kKeyInKeyring; }, 60s))
      << ReadFile(AccountsFile());

  // The next start's lobby asks for the primary account as it loads.
  ASSERT_EQ(kill(client_.pid(), SIGTERM), 0);
  ASSERT_EQ(client_.WaitForExit(60s), std::optional<int>(0));
  StartClientAndWaitForTheLobby();
  if (unsandboxed != nullptr)
    setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", saved.c_str(), 1);
  ASSERT_TRUE(log_->WaitFor(
      [](const SiteRequest& r) {
        return r.path == "/probe/primary" && r.QueryValue("answer") != "null";
      },
      1, 60s));
  const auto answers = log_->Matching([](const SiteRequest& r) {
    return r.path == "/probe/primary" && r.QueryValue("answer") != "null";
  });
  const nlohmann::json primary =
      nlohmann::json::parse(answers.back().QueryValue("answer"), nullptr, false);
  EXPECT_EQ(primary.value("username", ""), "alice") << answers.back().QueryValue("answer");
  EXPECT_EQ(primary.value("password", ""), "pw-alice") << answers.back().QueryValue("answer");
  EXPECT_TRUE(WebProcessSandboxed(client_.pid())) << "WebKit's sandbox was not in effect";
}

// A locked keyring asks to be unlocked when a password is first read; refused once, it is asked
// nothing more in this run: the sealed password reads as unavailable ("" for the page) and a new
// one is sealed under the key file without another prompt.
TEST_F(KeyringDesktop, ARefusedUnlockIsNotAskedAgain) {
  StartClientAndWaitForTheLobby();
  LogIn("alice", "pw-alice");
  const unsigned long created = keyring_->WaitForPrompt(60s);
  ASSERT_NE(created, 0u) << "no keyring prompt\n" << Describe();
  ASSERT_TRUE(keyring_->AnswerNewKeyring(created, "keyring-password"));
  ASSERT_TRUE(WaitUntil([&] { return KeySourceOf("alice") == kKeyInKeyring; }, 60s))
      << ReadFile(AccountsFile());
  ASSERT_EQ(kill(client_.pid(), SIGTERM), 0);
  ASSERT_EQ(client_.WaitForExit(60s), std::optional<int>(0));
  ASSERT_TRUE(keyring_->LockDefaultKeyring());

  // The lobby's getprimaryaccount reads alice's password as the next start loads it.
  StartClientAndWaitForTheLobby();
  const unsigned long unlock = keyring_->WaitForPrompt(60s);
  ASSERT_NE(unlock, 0u) << "no unlock prompt\n" << Describe();
  ASSERT_TRUE(keyring_->CancelPrompt(unlock));
  ASSERT_TRUE(log_->WaitFor(
      [](const SiteRequest& r) {
        return r.path == "/probe/primary" && r.QueryValue("answer") != "null";
      },
      1, 60s));
  const nlohmann::json primary = nlohmann::json::parse(
      log_->Matching([](const SiteRequest& r) {
            return r.path == "/probe/primary" && r.QueryValue("answer") != "null";
          })
          .back()
          .QueryValue("answer"),
      nullptr, false);
  EXPECT_EQ(primary.value("username", ""), "alice");
  EXPECT_EQ(primary.value("password", "?"), "");

  LogIn("bob", "pw-bob");
  bool prompted = false;
  EXPECT_TRUE(WaitUntil(
      [&] {
        prompted = prompted || !keyring_->PromptWindows().empty();
        return KeySourceOf("bob") != 0;
      },
      60s))
      << ReadFile(AccountsFile());
  EXPECT_FALSE(prompted) << "the keyring asked again";
  EXPECT_EQ(KeySourceOf("bob"), kKeyInKeyFile);
  EXPECT_EQ(KeySourceOf("alice"), kKeyInKeyring) << "a sealed password was replaced";
}

// Cancelled once, the prompt does not come back in this run: later passwords are sealed under the
// client's key file, never kept in clear.
TEST_F(KeyringDesktop, ACancelledPromptIsNotShownAgain) {
  StartClientAndWaitForTheLobby();
  LogIn("alice", "pw-alice");
  const unsigned long prompt = keyring_->WaitForPrompt(60s);
  ASSERT_NE(prompt, 0u) << "no keyring prompt\n" << Describe();
  ASSERT_TRUE(keyring_->CancelPrompt(prompt));
  ASSERT_TRUE(WaitUntil([&] { return KeySourceOf("alice") != 0; }, 60s))
      << ReadFile(AccountsFile());
  EXPECT_EQ(KeySourceOf("alice"), kKeyInKeyFile);

  LogIn("bob", "pw-bob");
  bool prompted = false;
  const bool stored = WaitUntil(
      [&] {
        prompted = prompted || !keyring_->PromptWindows().empty();
        return KeySourceOf("bob") != 0;
      },
      60s);
  EXPECT_TRUE(stored) << ReadFile(AccountsFile());
  EXPECT_FALSE(prompted) << "the keyring asked again";
  EXPECT_EQ(KeySourceOf("bob"), kKeyInKeyFile);
  EXPECT_FALSE(keyring_->HasDefaultKeyring());
  const std::string document = ReadFile(AccountsFile());
  for (const char* plain : {"pw-alice", "pw-bob"})
    EXPECT_EQ(document.find(plain), std::string::npos) << plain;
}

// A logout ends the client while the prompt is open: it closes as ever, with its close report and
// exit 0, the prompt goes with it, and the login it was saving is kept under the key file.
TEST_F(KeyringDesktop, SigtermDuringAPromptEndsTheClientCleanly) {
  StartClientAndWaitForTheLobby();
  LogIn("alice", "pw-alice");
  ASSERT_NE(keyring_->WaitForPrompt(60s), 0u) << "no keyring prompt\n" << Describe();

  ASSERT_EQ(kill(client_.pid(), SIGTERM), 0);
  EXPECT_EQ(client_.WaitForExit(60s), std::optional<int>(0));
  EXPECT_TRUE(log_->WaitFor(Request("POST", "/zezodarudi/close"), 1, 10s)) << "no close report";
  EXPECT_TRUE(WaitUntil([&] { return keyring_->PromptWindows().empty(); }, 20s))
      << "the prompt outlived the client";
  EXPECT_EQ(KeySourceOf("alice"), kKeyInKeyFile) << ReadFile(AccountsFile());
  EXPECT_EQ(ReadFile(AccountsFile()).find("pw-alice"), std::string::npos);
}

}  // namespace
}  // namespace kelvo::e2e
