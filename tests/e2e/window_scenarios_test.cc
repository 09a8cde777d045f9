// The client's whole-window actions as a user meets them on a desktop: a second start, the boss
// key over two game windows, the tray menu's exit with game windows open, the one-key clean-up
// and an update the lobby starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "tests/e2e/client_session.h"

namespace kelvo::e2e {
namespace {

namespace fs = std::filesystem;
using kelvo::test::WaitUntil;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class WindowScenarios : public ClientSession {
 protected:
  // Every client window titled as the main window, shown or not.
  std::size_t Shown() { return display_.WindowsTitled(kelvo::test::kMainWindowTitle).size(); }

  // Presses the boss key until the shown windows number `expected`. The lobby binds the key when
  // it has loaded, which the test cannot see: a press before that does nothing, so it presses
  // again after a while; one that arrives late would show up as a wrong count at the end.
  bool BossKeyUntilShown(std::size_t expected) {
    for (int attempt = 0; attempt < 6; ++attempt) {
      Press({"ctrl+alt+z"});
      if (WaitUntil([&] { return Shown() == expected; }, 10s))
        return true;
    }
    return false;
  }
};

TEST_F(WindowScenarios, ASecondStartLeavesQuietlyAndTheFirstKeepsRunning) {
  StartClientAndWaitForTheLobby();
  kelvo::test::ChildProcess second = sandbox_->Start();
  EXPECT_EQ(second.WaitForExit(60s), std::optional<int>(0));
  EXPECT_EQ(log_->Count(Request("POST", "/zezodarudi/start")), 1u);
  EXPECT_EQ(Shown(), 1u) << Describe();
  EXPECT_EQ(client_.WaitForExit(0ms), std::nullopt) << "the first client ended";
  EXPECT_TRUE(display_.IsShown(main_window_));
}

TEST_F(WindowScenarios, TheBossKeyHidesTwoGameWindowsAndTheMainWindowThenShowsThem) {
  StartClientAndWaitForTheLobby();
  const unsigned long first = OpenGame(0);
  const unsigned long second = OpenGame(1);
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  ASSERT_EQ(Shown(), 3u) << Describe();

  ASSERT_TRUE(BossKeyUntilShown(0)) << "the boss key hid nothing\n" << Describe();
  EXPECT_FALSE(display_.IsShown(main_window_));
  EXPECT_EQ(GameWindows(/*shown_only=*/false).size(), 2u) << "hidden, not closed";

  ASSERT_TRUE(BossKeyUntilShown(3)) << "the boss key showed nothing again\n" << Describe();
  for (unsigned long w : {main_window_, first, second})
    EXPECT_TRUE(display_.IsShown(w)) << w;
  EXPECT_EQ(client_.WaitForExit(0ms), std::nullopt);
}

TEST_F(WindowScenarios, TheTrayMenusExitClosesTwoGameWindowsReportsAndEndsWithZero) {
  StartClientAndWaitForTheLobby();
  ASSERT_NE(OpenGame(0), 0u);
  ASSERT_NE(OpenGame(2), 0u);
  ASSERT_EQ(GameWindows().size(), 2u) << Describe();
  const auto items = tray_->WaitForItems(30s);
  ASSERT_EQ(items.size(), 1u) << "the client's tray icon did not register";

  // The menu holds "显示主界面", a separator and "退出": the last item, chosen by keyboard once
  // the menu is up.
  std::optional<int> exit_code;
  for (int attempt = 0; attempt < 10 && client_.running(); ++attempt) {
    ASSERT_TRUE(kelvo::test::TestTrayHost::Click(items[0], "ContextMenu", 600, 600));
    std::this_thread::sleep_for(1s);
    Press({"Up", "Return"});
    exit_code = client_.WaitForExit(5s);
  }
  ASSERT_FALSE(client_.running()) << "the tray menu's exit did not end the client\n" << Describe();
  EXPECT_EQ(exit_code, std::optional<int>(0));
  EXPECT_EQ(log_->Count(Request("POST", "/zezodarudi/close")), 1u) << "one close report";
  EXPECT_TRUE(GameWindows(/*shown_only=*/false).empty()) << Describe();
}

TEST_F(WindowScenarios, OneKeyCleanUpRemovesTheCacheAndItsNoteClosesItself) {
  StartClientAndWaitForTheLobby();
  // The choices the lobby page keeps as records, here in capitals.
  fs::create_directories(DataFolder() + "/recordData");
  std::ofstream(DataFolder() + "/recordData/clearlablecache") << "TRUE";
  std::ofstream(DataFolder() + "/recordData/clearlablememory") << "TRUE";
  fs::create_directories(DataFolder() + "/cacheData/7");
  std::ofstream(DataFolder() + "/cacheData/7/old-cache") << "stale";

  // With the main window focused (no game window), the hotkey cleans the whole cache.
  hands_.Activate(main_window_);
  bool noted = false;
  for (int attempt = 0; attempt < 6 && !noted; ++attempt) {
    Press({"ctrl+alt+c"});
    noted = WaitUntil([&] { return !display_.WindowsTitled("一键清理").empty(); }, 10s);
  }
  ASSERT_TRUE(noted) << "no clean-up note\n" << Describe();
  EXPECT_FALSE(fs::exists(DataFolder() + "/cacheData/7/old-cache"));
  // It closes itself after about a second; a loaded machine gets more.
  EXPECT_TRUE(WaitUntil([&] { return display_.WindowsTitled("一键清理").empty(); }, 20s))
      << Describe();
  EXPECT_EQ(client_.WaitForExit(0ms), std::nullopt) << "the client keeps running";
  EXPECT_TRUE(display_.IsShown(main_window_));
}

TEST_F(WindowScenarios, AnUpdateFromTheLobbyRunsTheSignedInstallerAndEndsTheClient) {
  const std::string marker = sandbox_->home() + "/update-marker.log";
  StartClientAndWaitForTheLobby({"KELVO_DEMO_UPDATE_MARKER=" + marker});
  // The lobby tells the user that the client will close before it asks for the update: the
  // page's middle changes while the client still runs.
  const auto middle = [&] { return Pixels(main_window_, 450, 330, 200, 60); };
  const std::string before = middle();
  ASSERT_FALSE(before.empty());
  ClickIn(main_window_, LobbyPoints::kUpdateX, LobbyPoints::kUpdateY);
  std::string during;
  WaitUntil(
      [&] {
        during = middle();
        return (!during.empty() && during != before) || client_.WaitForExit(0ms).has_value();
      },
      30s);
  EXPECT_FALSE(during.empty() || during == before) << "no notice before the client ended";
  EXPECT_TRUE(log_->WaitFor(Request("GET", "/download/kelvo-demo-update.run"), 1, 60s))
      << "the installer was not downloaded";
  EXPECT_EQ(client_.WaitForExit(60s), std::optional<int>(0)) << "the client did not end";
  EXPECT_TRUE(WaitUntil([&] { return ReadFile(marker) == "/S /U\n"; }, 30s))
      << "the installer ran with: " << ReadFile(marker);
}

}  // namespace
}  // namespace kelvo::e2e
