// The client on a desktop as users have it (openbox, xfce4-panel with its tray on the top edge and
// a second panel on the left, picom): the panel's own tray menu, maximised windows under the
// panels, the boss key and the tray's "show all" over maximised, normal and full-screen game
// windows, the shadow over a minimise, and the mute option of a second game window.
#include <gtest/gtest.h>

#include <iostream>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "tests/e2e/client_session.h"

namespace kelvo::e2e {
namespace {

using kelvo::test::PanelDesktop;
using kelvo::test::WaitUntil;
using kelvo::test::XRect;

std::string Show(const XRect& r) {
  std::ostringstream text;
  text << r.x << "," << r.y << " " << r.width << "x" << r.height;
  return text.str();
}

bool Same(const XRect& a, const XRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

class PanelDesktopSession : public ClientSession {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_.ok()) << "no display";
    std::filesystem::create_directories(KELVO_E2E_ARTEFACTS);
    PanelDesktop::Options options;
    options.top_panel = 28;
    options.left_panel = 40;
    desktop_ =
        std::make_unique<PanelDesktop>(std::string(KELVO_TEST_SCRATCH) + "/desktop", options, 60s);
    ASSERT_TRUE(desktop_->ok()) << desktop_->error();
    sandbox_ = std::make_unique<kelvo::test::ClientSandbox>(KELVO_TEST_SCRATCH);
    std::string error;
    ASSERT_TRUE(sandbox_->StartSite(&error)) << "the demo site cannot listen: " << error;
    log_ = std::make_unique<SiteLog>(sandbox_->site_log_file());
  }

  void TearDown() override {
    ClientSession::TearDown();
    desktop_.reset();
  }

  // Clicks the client's tray icon in the panel with `button`.
  bool ClickTrayIcon(int button) {
    int x = 0;
    int y = 0;
    if (!WaitUntil([&] { return desktop_->FindTrayIcon(&x, &y); }, 30s))
      return false;
    std::cerr << "tray icon at " << x << "," << y << "\n";
    return hands_.Run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click",
                       std::to_string(button)});
  }

  // Presses the boss key until the shown client windows number `expected` (the lobby binds the
  // key once it loaded, which the test cannot see).
  bool BossKeyUntilShown(std::size_t expected) {
    for (int attempt = 0; attempt < 6; ++attempt) {
      Press({"ctrl+alt+z"});
      if (WaitUntil([&] { return Shown() == expected; }, 10s))
        return true;
    }
    return false;
  }
  std::size_t Shown() { return display_.WindowsTitled(kelvo::test::kMainWindowTitle).size(); }

  // Waits until `window` is shown at `place`.
  bool ShownAt(unsigned long window, const XRect& place) {
    return WaitUntil(
        [&] { return display_.IsShown(window) && Same(display_.Geometry(window), place); }, 20s);
  }

  std::unique_ptr<PanelDesktop> desktop_;
};

TEST_F(PanelDesktopSession, TheTrayMenuThePanelOpensQuitsTheClientWithZero) {
  StartClientAndWaitForTheLobby();
  ASSERT_NE(OpenGame(0), 0u);
  // The panel shows the icon's menu itself ("显示主界面", a separator, "退出"): its last item,
  // chosen by keyboard once the menu is up.
  std::optional<int> exit_code;
  for (int attempt = 0; attempt < 6 && client_.running(); ++attempt) {
    ASSERT_TRUE(ClickTrayIcon(3)) << "no tray icon in the panel\n" << Describe();
    std::this_thread::sleep_for(1s);
    if (attempt == 0)
      Screenshot(0, "panel-tray-menu.png");
    Press({"Up", "Return"});
    exit_code = client_.WaitForExit(10s);
  }
  ASSERT_FALSE(client_.running()) << "the panel's tray menu did not end the client\n" << Describe();
  EXPECT_EQ(exit_code, std::optional<int>(0));
  EXPECT_EQ(log_->Count(Request("POST", "/zezodarudi/close")), 1u) << "one close report";
}

TEST_F(PanelDesktopSession, MaximisedWindowsFillTheWorkAreaUnderTheTopAndLeftPanels) {
  StartClientAndWaitForTheLobby();
  const XRect work = PanelDesktop::WorkArea();
  ASSERT_GE(work.y, 28) << Show(work);
  ASSERT_GE(work.x, 40) << Show(work);
  const unsigned long game = OpenGame(0);
  ASSERT_NE(game, 0u);
  EXPECT_TRUE(ShownAt(game, work))
      << "game window at " << Show(display_.Geometry(game)) << ", work area " << Show(work);
  std::this_thread::sleep_for(2s);  // let the page paint for the picture
  Screenshot(0, "game-window-maximised-under-the-panel.png");

  PanelDesktop::AskToMaximise(main_window_);
  EXPECT_TRUE(ShownAt(main_window_, work))
      << "main window at " << Show(display_.Geometry(main_window_)) << ", work area " << Show(work);

  // The user makes the top panel taller: maximised windows follow the new work area.
  ASSERT_TRUE(desktop_->ResizeTopPanel(48));
  XRect taller;
  ASSERT_TRUE(WaitUntil(
      [&] {
        taller = PanelDesktop::WorkArea();
        return taller.y >= 48;
      },
      30s))
      << Show(PanelDesktop::WorkArea());
  for (unsigned long w : {game, main_window_}) {
    EXPECT_TRUE(ShownAt(w, taller))
        << w << " at " << Show(display_.Geometry(w)) << ", work area " << Show(taller);
  }
}

TEST_F(PanelDesktopSession, BossKeyAndShowAllBringEachGameWindowBackInItsState) {
  StartClientAndWaitForTheLobby();
  const unsigned long game = OpenGame(0);
  ASSERT_NE(game, 0u);
  const XRect work = PanelDesktop::WorkArea();
  ASSERT_TRUE(ShownAt(game, work)) << Show(display_.Geometry(game));

  // Back from hiding through the boss key twice, or the boss key and the tray's left click.
  auto hide_and_show = [&](const char* how) {
    EXPECT_TRUE(BossKeyUntilShown(0)) << how << ": nothing hidden\n" << Describe();
    if (std::string(how) == "boss key") {
      EXPECT_TRUE(BossKeyUntilShown(2)) << how << ": nothing shown\n" << Describe();
    } else {
      EXPECT_TRUE(ClickTrayIcon(1));
      EXPECT_TRUE(WaitUntil([&] { return Shown() == 2; }, 20s)) << how << "\n" << Describe();
    }
  };
  struct Case {
    const char* state;
    std::function<void()> enter;
    std::function<XRect()> place;
  };
  XRect normal;
  const Case cases[] = {
      {"maximised", [] {}, [&] { return work; }},
      {"normal",
       [&] {
         // The frame's restore button, left of the close button.
         const XRect g = display_.Geometry(game);
         ClickIn(game, g.width - 51, 22);
         EXPECT_TRUE(WaitUntil([&] { return display_.Geometry(game).width == 1200; }, 20s))
             << Show(display_.Geometry(game));
         normal = display_.Geometry(game);
       },
       [&] { return normal; }},
      {"full screen", [&] { ClickIn(game, GamePoints::kFullScreenX, GamePoints::kFullScreenY); },
       [] {
         return XRect{0, 0, 1920, 1080};
       }},
  };
  for (const Case& c : cases) {
    c.enter();
    ASSERT_TRUE(ShownAt(game, c.place())) << c.state << ": " << Show(display_.Geometry(game));
    for (const char* how : {"boss key", "tray"}) {
      hide_and_show(how);
      EXPECT_TRUE(ShownAt(game, c.place()))
          << c.state << " after " << how << ": " << Show(display_.Geometry(game)) << " instead of "
          << Show(c.place());
    }
  }
}

TEST_F(PanelDesktopSession, TheShadowGoesWithAMinimisedWindowAndComesBackWithIt) {
  StartClientAndWaitForTheLobby();
  std::vector<unsigned long> shadows;
  ASSERT_TRUE(WaitUntil(
      [&] {
        shadows = display_.WindowsTitled("shadow");
        return !shadows.empty();
      },
      20s))
      << "the main window has no shadow\n"
      << Describe();
  const unsigned long shadow = shadows.front();
  PanelDesktop::AskToMinimise(main_window_);
  EXPECT_TRUE(WaitUntil([&] { return !display_.IsShown(main_window_); }, 20s)) << Describe();
  EXPECT_TRUE(WaitUntil([&] { return !display_.IsShown(shadow); }, 20s))
      << "the shadow stayed mapped\n"
      << Describe();
  // The tray's left click shows every window again.
  ASSERT_TRUE(ClickTrayIcon(1));
  EXPECT_TRUE(WaitUntil([&] { return display_.IsShown(main_window_); }, 20s)) << Describe();
  EXPECT_TRUE(WaitUntil([&] { return display_.IsShown(shadow); }, 20s)) << Describe();
}

TEST_F(PanelDesktopSession, ASecondGameWindowShowsTheClientMuted) {
  StartClientAndWaitForTheLobby();
  const unsigned long first = OpenGame(0);
  ASSERT_NE(first, 0u);
  const auto icon = [&](unsigned long w) {
    return Pixels(w, GamePoints::kMuteX - 8, GamePoints::kMuteY - 8, 16, 16);
  };
  hands_.MoveTo(first, 600, 600);  // no hover look on the option
  std::this_thread::sleep_for(1s);
  const std::string sound_on = icon(first);
  ClickIn(first, GamePoints::kMuteX, GamePoints::kMuteY);
  hands_.MoveTo(first, 600, 600);
  ASSERT_TRUE(WaitUntil([&] { return icon(first) != sound_on; }, 20s)) << "the option did not flip";
  const std::string muted = icon(first);

  const unsigned long second = OpenGame(1);
  ASSERT_NE(second, 0u);
  hands_.MoveTo(second, 600, 600);
  EXPECT_TRUE(WaitUntil([&] { return icon(second) == muted; }, 20s))
      << "the second window shows sound on while the client is muted";

  // Sound back on from the second window: the first follows.
  ClickIn(second, GamePoints::kMuteX, GamePoints::kMuteY);
  hands_.MoveTo(second, 600, 600);
  EXPECT_TRUE(WaitUntil([&] { return icon(second) == sound_on; }, 20s));
  EXPECT_TRUE(WaitUntil([&] { return icon(first) == sound_on; }, 20s))
      << "the first window still shows muted";
}

TEST_F(PanelDesktopSession, ABossKeyTheServerKeepsForConsoleSwitchingIsNotTaken) {
  // The lobby's saved bindings, with Ctrl+Alt+F3 for the boss key.
  std::filesystem::create_directories(DataFolder() + "/recordData");
  std::ofstream(DataFolder() + "/recordData/hotkeys")
      << R"(["Ctrl + Alt + N","Ctrl + Alt + F3","Ctrl + Alt + X","Ctrl + Alt + R",)"
      << R"("Ctrl + Alt + W","Ctrl + Alt + C"])";
  StartClientAndWaitForTheLobby();
  // The lobby sent its bindings once the client holds the others.
  ASSERT_TRUE(WaitUntil([] { return PanelDesktop::KeyIsGrabbed("n", true, true, false); }, 60s))
      << "the lobby's bindings were not registered";
  EXPECT_FALSE(PanelDesktop::KeyIsGrabbed("F3", true, true, false))
      << "the client grabbed ctrl+alt+F3, which switches to a text console on a real X server";
  EXPECT_FALSE(PanelDesktop::KeyIsGrabbed("z", true, true, false))
      << "the lobby's default boss key is held: the saved bindings were not used";
  EXPECT_TRUE(PanelDesktop::KeyIsGrabbed("x", true, true, false));
}

TEST_F(PanelDesktopSession, TheAutostartEntryCarriesTheProductsNameAndIcon) {
  StartClientAndWaitForTheLobby();
  // The lobby's "开机时自动启动大厅" box.
  const std::string entry = sandbox_->home() + "/config/autostart/wrenfold.desktop";
  for (int attempt = 0; attempt < 6 && !std::filesystem::exists(entry); ++attempt) {
    ClickIn(main_window_, LobbyPoints::kAutostartX, LobbyPoints::kAutostartY);
    WaitUntil([&] { return std::filesystem::exists(entry); }, 10s);
  }
  ASSERT_TRUE(std::filesystem::exists(entry)) << "no autostart entry";
  std::ifstream in(entry);
  std::ostringstream text;
  text << in.rdbuf();
  // What the desktop's list of start-up programs shows; the file keeps the value's name.
  EXPECT_NE(text.str().find("\nName=Kelvo游戏盒子\n"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("\nIcon=kelvo\n"), std::string::npos) << text.str();
}

}  // namespace
}  // namespace kelvo::e2e
