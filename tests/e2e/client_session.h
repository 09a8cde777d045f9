// The fixture of the end-to-end scenarios: a desktop as a user has it (openbox, a tray host, the
// session bus) on the test's own display, the demo site on the client's lobby and portal
// addresses with its request log, and the real client started in a private home. Actions are
// made as a user makes them (xdotool clicks and keys on the windows), results are read from the
// site's log, the data folder and the X window tree.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/site_log.h"
#include "tests/support/real_client/real_client.h"
#include "tests/support/tray_host/test_tray_host.h"

namespace kelvo::e2e {

using namespace std::chrono_literals;

// Where things are in the main window, in its own pixels: the lobby page fills the window (skin
// mainWnd.xml: 1100 x 750, no frame), and the demo lobby lays out its header and its game tiles
// at these places in it.
struct LobbyPoints {
  static constexpr int kLoginX = 925, kLoginY = 39;           // #lobby-login-open
  static constexpr int kUpdateX = 1042, kUpdateY = 651;       // #update
  static constexpr int kAutostartX = 797, kAutostartY = 403;  // #autostart
  // The account corner of the header: #lobby-user and #lobby-login-open.
  static constexpr int kAccountX = 780, kAccountY = 24, kAccountW = 180, kAccountH = 30;
  // Tiles game-0..game-5: three a row.
  static int GameX(int n) { return 139 + 246 * (n % 3); }
  static int GameY(int n) { return 314 + 148 * (n / 3); }
};

// The game window's controls (skin Cef3Browser.xml), for a window of width `w` and height `h`:
// title row 0-40 (tabs from x 230), tool row 40-80, sidebar x 0-230 below it with its title row
// (35), the account items (35 high, from y 120) and the add button at the bottom (35).
struct GamePoints {
  static constexpr int kMuteX = 282, kMuteY = 60;
  static constexpr int kFullScreenX = 313, kFullScreenY = 60;
  static constexpr int kItemX = 80;
  static int ItemY(int index) { return 137 + 35 * index; }
  // An item's edit button (shown while the pointer is over the item).
  static constexpr int kEditX = 160;
  static constexpr int kAddX = 110;
  static int AddY(int h) { return h - 17; }
};

// The offer to reopen the last run's game windows (skin restore_session.xml: 420 x 220).
struct RestoreOfferPoints {
  static constexpr char kTitle[] = "恢复游戏窗口";
  static constexpr int kRestoreX = 287, kIgnoreX = 367, kButtonsY = 177;
};

class ClientSession : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the client and waits for the lobby page and the main window.
  void StartClientAndWaitForTheLobby(const std::vector<std::string>& extra_env = {});

  // Shown windows of the client titled as the game windows are, without the main window.
  std::vector<unsigned long> GameWindows(bool shown_only = true);
  // Clicks game tile `n` in the lobby and waits for one more game window and its page.
  unsigned long OpenGame(int n);
  // The offer to reopen the last run's game windows, once it is shown; 0 when none came.
  unsigned long WaitForTheRestoreOffer(std::chrono::milliseconds limit);
  // A click at x, y of `window`, raising it first.
  void ClickIn(unsigned long window, int x, int y);
  // Presses keys, e.g. {"ctrl+alt+z"}.
  void Press(const std::vector<std::string>& keys);

  // PNG path for an artefact kept with the test's build folder.
  std::string Artefact(const std::string& name) const;
  void Screenshot(unsigned long window, const std::string& name);
  // The raw RGB pixels of a rectangle of `window`, or of the screen for 0 (empty when they cannot
  // be read).
  std::string Pixels(unsigned long window, int x, int y, int w, int h);
  // The client's data folder.
  std::string DataFolder() const;
  std::string Describe() { return display_.Describe(); }

  kelvo::test::XWindows display_;
  std::unique_ptr<kelvo::test::WindowManager> openbox_;
  std::unique_ptr<kelvo::test::TestTrayHost> tray_;
  std::unique_ptr<kelvo::test::ClientSandbox> sandbox_;
  std::unique_ptr<SiteLog> log_;
  kelvo::test::ChildProcess client_;
  kelvo::test::XdoDriver hands_;
  unsigned long main_window_ = 0;
};

}  // namespace kelvo::e2e
