/*
 * Sets up and drives the desktop on which a scenario runs the client, and collects what the
 * scenario checks. SetUp builds the surroundings without the client; the scenario starts the
 * client itself, and can do so again for a restart. The start records the main window's id, which
 * the later calls need to tell game windows from the main one. Waits on the site's log compare
 * against a count taken before the action, so that earlier requests do not satisfy them.
 */
#include "tests/e2e/client_session.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kelvo::e2e {

namespace fs = std::filesystem;
using kelvo::test::WaitUntil;

void ClientSession::SetUp() {
  ASSERT_TRUE(display_.ok()) << "no display";
  fs::create_directories(KELVO_E2E_ARTEFACTS);
  openbox_ = std::make_unique<kelvo::test::WindowManager>(
      std::string(KELVO_TEST_SCRATCH) + "/openbox", 30s);
  ASSERT_TRUE(openbox_->ok()) << "openbox did not start: see " << openbox_->log_file();
  // The tray host is up before the client, as on a desktop.
  tray_ = std::make_unique<kelvo::test::TestTrayHost>();
  sandbox_ = std::make_unique<kelvo::test::ClientSandbox>(KELVO_TEST_SCRATCH);
  std::string error;
  ASSERT_TRUE(sandbox_->StartSite(&error)) << "the demo site cannot listen: " << error;
  log_ = std::make_unique<SiteLog>(sandbox_->site_log_file());
}

// Also runs after an ASSERT has cut SetUp short, so the sandbox may not exist here. The evidence
// is gathered first, while the client's windows are still up.
void ClientSession::TearDown() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  if (HasFailure() && info != nullptr) {
    const std::string name = std::string(info->test_suite_name()) + "." + info->name();
    Screenshot(0, "failed-" + name + ".png");
    // With an error code the copies do not throw, so a missing log cannot stop the clean-up below.
    std::error_code ignored;
    if (sandbox_) {
      fs::copy_file(sandbox_->log_file(), Artefact("failed-" + name + "-client.log"),
                    fs::copy_options::overwrite_existing, ignored);
      fs::copy_file(sandbox_->site_log_file(), Artefact("failed-" + name + "-site.jsonl"),
                    fs::copy_options::overwrite_existing, ignored);
    }
    std::cerr << "windows at the failure:\n" << display_.Describe();
  }
  // The client goes before the site, tray host and window manager it runs against, which then go
  // in reverse order of their creation.
  client_.Kill();
  sandbox_.reset();
  tray_.reset();
  openbox_.reset();
}

void ClientSession::StartClientAndWaitForTheLobby(const std::vector<std::string>& extra_env) {
  kelvo::test::ClientSandbox::StartOptions options;
  options.extra_env = extra_env;
  // A restart shows the lobby once more.
  const std::size_t shown = log_->Count(Request("GET", "/veduz/ready"));
  client_ = sandbox_->Start(options);
  ASSERT_TRUE(client_.running());
  ASSERT_TRUE(log_->WaitFor(Request("GET", "/veduz/ready"), shown + 1, kelvo::test::kStartLimit))
      << "the lobby page was not shown";
  std::vector<unsigned long> mains;
  ASSERT_TRUE(WaitUntil(
      [&] {
        // Game windows carry the same title, so only a list of exactly one identifies the main
        // window.
        mains = display_.WindowsTitled(kelvo::test::kMainWindowTitle);
        return mains.size() == 1;
      },
      30s))
      << Describe();
  main_window_ = mains[0];
}

// Valid once main_window_ is set: while it is 0, the main window itself would be counted as a
// game.
std::vector<unsigned long> ClientSession::GameWindows(bool shown_only) {
  std::vector<unsigned long> games;
  for (unsigned long w : display_.WindowsTitled(kelvo::test::kMainWindowTitle, shown_only)) {
    if (w != main_window_)
      games.push_back(w);
  }
  return games;
}

unsigned long ClientSession::OpenGame(int n) {
  // Both counts precede the click: with one game window already open, the wait ends at two.
  const std::size_t before = GameWindows().size();
  const std::string path = "/game/" + std::to_string(n);
  const std::size_t pages = log_->Count([&](const SiteRequest& r) { return r.path == path; });
  ClickIn(main_window_, LobbyPoints::GameX(n), LobbyPoints::GameY(n));
  std::vector<unsigned long> games;
  const bool opened = WaitUntil(
      [&] {
        games = GameWindows();
        return games.size() > before;
      },
      60s);
  EXPECT_TRUE(opened) << "no game window for game " << n << "\n" << Describe();
  EXPECT_TRUE(log_->WaitFor([&](const SiteRequest& r) { return r.path == path; }, pages + 1, 60s))
      << "the game page was not asked for";
  // A page that was never requested fails the test, yet the window is still returned; 0 means no
  // new window appeared in time.
  return opened ? games.back() : 0;
}

void ClientSession::ClickIn(unsigned long window, int x, int y) {
  hands_.Activate(window);
  EXPECT_TRUE(hands_.Click(window, x, y)) << "click at " << x << "," << y;
}

void ClientSession::Press(const std::vector<std::string>& keys) {
  EXPECT_TRUE(hands_.Key(keys));
}

std::string ClientSession::Artefact(const std::string& name) const {
  return std::string(KELVO_E2E_ARTEFACTS) + "/" + name;
}

void ClientSession::Screenshot(unsigned long window, const std::string& name) {
  EXPECT_TRUE(hands_.Screenshot(window, Artefact(name))) << name;
}

std::string ClientSession::Pixels(unsigned long window, int x, int y, int w, int h) {
  const std::string path = std::string(KELVO_TEST_SCRATCH) + "/pixels.rgb";
  std::error_code ignored;
  // Otherwise a capture that wrote nothing could return the previous call's pixels.
  fs::remove(path, ignored);
  // For w 22, h 22, x 271, y 49 this gives "22x22+271+49".
  const std::string crop = std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) +
                           "+" + std::to_string(y);
  const std::string source = window == 0 ? std::string("root") : std::to_string(window);
  if (!hands_.Run({"import", "-window", source, "-crop", crop, "rgb:" + path}))
    return {};
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

unsigned long ClientSession::WaitForTheRestoreOffer(std::chrono::milliseconds limit) {
  std::vector<unsigned long> offers;
  // The result can be ignored: on a timeout the last poll has left the list empty. No failure is
  // recorded, so the caller must check for 0.
  WaitUntil(
      [&] {
        offers = display_.WindowsTitled(RestoreOfferPoints::kTitle);
        return !offers.empty();
      },
      limit);
  return offers.empty() ? 0 : offers.front();
}

std::string ClientSession::DataFolder() const {
  return sandbox_->data_home() + "/" + KELVO_DATA_FOLDER_NAME;
}

}  // namespace kelvo::e2e
