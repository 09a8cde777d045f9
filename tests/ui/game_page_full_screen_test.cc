// A game's own full-screen button in a game tab, over the real engine on a display of its own: the
// page's view takes the whole screen (the game window enters its full screen, the tab strip, tool
// row and sidebar go), and every way out (Escape, the page's own exit, the window's full-screen
// key, another tab) brings the window, its place and its rows back as they were and takes the page
// out too.
#include <webkit2/webkit2.h>

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/engine/cef_browser.h"
#include "platform/skin/paint_manager_ui.h"
#include "platform/win/windows/display/widget_host_gtk.h"
#include "src/browser/browser_event_router.h"
#include "src/browser/game_window_registry.h"
#include "src/data/trumpet_store.h"
#include "src/ui/cef_game_wnd.h"
#include "tests/support/display/background_program.h"
#include "tests/support/display/loopback_server.h"
#include "tests/support/display/main_loop.h"
#include "tests/support/display/test_engine.h"
#include "tests/support/display/x_server.h"
#include "tests/ui/game_window_display_test.h"

namespace {

using kelvo::test::Response;
using kelvo::test::RunFor;
using kelvo::test::WaitFor;

// The demo portal's canvas game: a canvas that fills its view and shows the view's size as the
// page's title, and a full-screen button at the page's top left corner.
std::string CanvasGame() {
  std::ifstream file(KELVO_DEMO_PORTAL_ROOT "/canvas.html");
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string Text(const RECT& rc) {
  return std::to_string(rc.left) + "," + std::to_string(rc.top) + " " +
         std::to_string(rc.right - rc.left) + "x" + std::to_string(rc.bottom - rc.top);
}

RECT ModelRect(HWND hwnd) {
  RECT rc{};
  GetWindowRect(hwnd, &rc);
  return rc;
}

// The rows around the page, as "title method sidebar" with 1 for shown.
std::string Rows(CCefGameWnd& window) {
  std::string rows;
  for (const char16_t* name : {u"title_layout", u"method_layout", u"trumpet_navigation"}) {
    CControlUI* row = window.GetPaintManager().FindControl(name);
    rows += row != nullptr && row->IsVisible() ? '1' : '0';
  }
  return rows;
}

class GamePageFullScreenTest : public kelvo::ui_test::GameWindowDisplayTest {
 protected:
  void SetUp() override {
    const std::string game = CanvasGame();
    ASSERT_FALSE(game.empty());
    OpenGameWindow(game);
  }

  CZURErudavuUI* Page(int index) {
    return dynamic_cast<CZURErudavuUI*>(window_->GetTabSet().GetTabPages()->GetItemAt(index));
  }
  std::string Caption(int index) {
    CTabOptionUI* option = window_->GetTabSet().GetTabOption(index);
    return option != nullptr ? option->GetText().ToUtf8() : "";
  }
  // The size the page of tab `index` has in its tab, as its title shows it.
  std::string TabSizeOf(int index) {
    const RECT& pos = Page(index)->GetPos();
    return std::to_string(pos.right - pos.left) + "x" + std::to_string(pos.bottom - pos.top);
  }
  // The size of the page in its tab once the window's layout follows the window's present size.
  std::string LaidOutTabSize(int index) {
    EXPECT_TRUE(WaitFor(
        [&] {
          RECT client{};
          GetClientRect(window_->GetHWND(), &client);
          return Text(window_->GetPaintManager().GetRoot()->GetPos()) == Text(client);
        },
        5000));
    return TabSizeOf(index);
  }
  // Clicks the game's full-screen button with the real pointer, as a player would.
  void ClickFullScreenButton(int index) {
    const RECT& pos = Page(index)->GetPos();
    POINT at{pos.left + 100, pos.top + 50};
    ClientToScreen(window_->GetHWND(), &at);
    ASSERT_TRUE(kelvo::test::RunProgram({"xdotool", "mousemove", std::to_string(at.x),
                                         std::to_string(at.y), "sleep", "0.1", "click", "1"}));
  }

  enum class WayOut { kEscape, kPageExit, kWindowKey, kTabSwitch };
  void GoOut(WayOut way) {
    switch (way) {
      case WayOut::kEscape:
        ASSERT_TRUE(kelvo::test::RunProgram({"xdotool", "key", "Escape"}));
        break;
      case WayOut::kPageExit:
        Page(0)->GetBrowser()->GetMainFrame()->ExecuteJavaScript("document.exitFullscreen();", "",
                                                                 0);
        break;
      case WayOut::kWindowKey:
        window_->ToggleFullScreen();  // as the button, the hotkey and the main window do
        break;
      case WayOut::kTabSwitch:
        window_->SwitchToNextTab();
        break;
    }
  }
  // Opens a second tab and selects the first one again.
  void OpenSecondTab() {
    if (window_->GetTabSet().GetTabButtonCount() >= 2)
      return;
    window_->OpenNewTab();
    ASSERT_TRUE(WaitFor([&] { return window_->GetTabSet().GetTabButtonCount() == 2; }));
    window_->SwitchToNextTab();
  }
};

TEST_F(GamePageFullScreenTest, TheGamesButtonFillsTheScreenAndEveryWayOutRestoresTheWindow) {
  const HWND hwnd = window_->GetHWND();
  const std::string screen = std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "x" +
                             std::to_string(GetSystemMetrics(SM_CYSCREEN));
  const struct {
    const char* name;
    WayOut way;
    bool maximised;  // how the window stands before
  } kCases[] = {
      {"Escape, from maximised", WayOut::kEscape, true},
      {"the page's exitFullscreen, from a normal window", WayOut::kPageExit, false},
      {"the window's full-screen key", WayOut::kWindowKey, true},
      {"another tab selected", WayOut::kTabSwitch, false},
  };
  ASSERT_TRUE(WaitFor([&] { return Caption(0) == TabSizeOf(0); }, 15000))
      << Caption(0) << " in a tab of " << TabSizeOf(0);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.maximised) {
      ::ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    } else {
      ::ShowWindow(hwnd, SW_RESTORE);
      SetWindowPos(hwnd, nullptr, 120, 90, 1300, 850, SWP_NOZORDER);
    }
    if (c.way == WayOut::kTabSwitch)
      OpenSecondTab();
    RunFor(300);
    const std::string in_tab = LaidOutTabSize(0);
    ASSERT_TRUE(WaitFor([&] { return Caption(0) == in_tab; }, 5000))
        << Caption(0) << " in a tab of " << in_tab;
    const RECT before = ModelRect(hwnd);
    const bool zoomed = IsZoomed(hwnd) != FALSE;
    ASSERT_EQ(Rows(*window_), "111");

    ClickFullScreenButton(0);
    ASSERT_TRUE(WaitFor([&] { return Caption(0) == screen + " full"; }, 5000))
        << "the page has " << Caption(0);
    EXPECT_TRUE(window_->IsFullScreen());
    EXPECT_EQ(Text(ModelRect(hwnd)), "0,0 " + screen);
    EXPECT_EQ(Rows(*window_), "000");

    GoOut(c.way);
    EXPECT_TRUE(WaitFor([&] { return !window_->IsFullScreen(); }, 5000));
    EXPECT_EQ(Text(ModelRect(hwnd)), Text(before));
    EXPECT_EQ(IsZoomed(hwnd) != FALSE, zoomed);
    EXPECT_EQ(Rows(*window_), "111");
    // The page is out of full screen too, back at its tab's size (a hidden page hears of it
    // when it is shown again).
    if (c.way == WayOut::kTabSwitch)
      window_->SwitchToNextTab();
    EXPECT_TRUE(WaitFor([&] { return Caption(0) == in_tab; }, 5000))
        << "the page has " << Caption(0);
    RunFor(300);
    EXPECT_FALSE(window_->IsFullScreen()) << "a late report of the page changed the window";
  }
}

// With the window already full screen by its key, the page's full screen comes and goes inside it:
// the window stays full screen until its key says otherwise.
TEST_F(GamePageFullScreenTest, APageLeavingKeepsTheWindowsOwnFullScreen) {
  const HWND hwnd = window_->GetHWND();
  const std::string screen = std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "x" +
                             std::to_string(GetSystemMetrics(SM_CYSCREEN));
  ASSERT_TRUE(WaitFor([&] { return Caption(0) == TabSizeOf(0); }, 15000));
  const RECT before = ModelRect(hwnd);
  window_->ToggleFullScreen();
  ASSERT_TRUE(window_->IsFullScreen());
  ASSERT_TRUE(WaitFor([&] { return Caption(0) == screen; }, 5000)) << Caption(0);

  ClickFullScreenButton(0);
  ASSERT_TRUE(WaitFor([&] { return Caption(0) == screen + " full"; }, 5000)) << Caption(0);
  ASSERT_TRUE(kelvo::test::RunProgram({"xdotool", "key", "Escape"}));
  ASSERT_TRUE(WaitFor([&] { return Caption(0) == screen; }, 5000)) << Caption(0);
  RunFor(300);
  EXPECT_TRUE(window_->IsFullScreen());
  EXPECT_EQ(Rows(*window_), "000");

  window_->ToggleFullScreen();
  EXPECT_FALSE(window_->IsFullScreen());
  EXPECT_EQ(Text(ModelRect(hwnd)), Text(before));
  EXPECT_EQ(Rows(*window_), "111");
}

// A page whose web process ends while it is full screen takes its full screen with it: the
// window comes back, rows and all, and the page that comes back in its place is in its tab.
TEST_F(GamePageFullScreenTest, AFullScreenEndsWithThePagesWebProcess) {
  const HWND hwnd = window_->GetHWND();
  const std::string screen = std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "x" +
                             std::to_string(GetSystemMetrics(SM_CYSCREEN));
  ASSERT_TRUE(WaitFor([&] { return Caption(0) == TabSizeOf(0); }, 15000));
  const RECT before = ModelRect(hwnd);
  const std::string in_tab = LaidOutTabSize(0);
  ClickFullScreenButton(0);
  ASSERT_TRUE(WaitFor([&] { return Caption(0) == screen + " full"; }, 5000)) << Caption(0);

  GtkWidget* view = GetAttachedWidget(Page(0)->GetBrowser()->GetHost()->GetWindowHandle());
  ASSERT_NE(view, nullptr);
  webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(view));
  EXPECT_TRUE(WaitFor([&] { return !window_->IsFullScreen(); }, 5000));
  EXPECT_EQ(Text(ModelRect(hwnd)), Text(before));
  EXPECT_EQ(Rows(*window_), "111");
  // The tab reloads its page after the end of its process, at the tab's size.
  EXPECT_TRUE(WaitFor([&] { return Caption(0) == in_tab; }, 10000)) << Caption(0);
  RunFor(300);
  EXPECT_FALSE(window_->IsFullScreen());
}

// The window manager hears of the game window's full screen and of its end, whichever way each
// came, so that the desktop, the page and the window's key never disagree; under a real window
// manager, which places a full-screen window itself.
TEST_F(GamePageFullScreenTest, TheWindowManagerIsToldOfEveryFullScreenAndItsEnd) {
  kelvo::test::BackgroundProgram window_manager({"openbox"});
  ASSERT_TRUE(window_manager.started());
  ASSERT_TRUE(WaitFor([] { return kelvo::test::XServerHasWindowManager(); }, 10000));
  const HWND hwnd = window_->GetHWND();
  const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  const std::string screen_size =
      std::to_string(screen.right) + "x" + std::to_string(screen.bottom);
  auto told = [&] {
    for (const std::string& state : kelvo::test::XServerWindowStates(hwnd)) {
      if (state == "_NET_WM_STATE_FULLSCREEN")
        return true;
    }
    return false;
  };
  auto x_rect = [&] { return Text(kelvo::test::XServerRect(hwnd).value_or(RECT{})); };
  const struct {
    const char* name;
    bool by_page;  // the game's button, or else the window's key
    WayOut way;
  } kCases[] = {
      {"the game's button, then Escape", true, WayOut::kEscape},
      {"the game's button, then the window's key", true, WayOut::kWindowKey},
      {"the window's key, there and back", false, WayOut::kWindowKey},
      {"the game's button, then another tab", true, WayOut::kTabSwitch},
  };
  ASSERT_TRUE(WaitFor([&] { return Caption(0) == TabSizeOf(0); }, 15000));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.way == WayOut::kTabSwitch)
      OpenSecondTab();
    ::ShowWindow(hwnd, SW_RESTORE);
    SetWindowPos(hwnd, nullptr, 120, 90, 1300, 850, SWP_NOZORDER);
    const RECT before = ModelRect(hwnd);
    ASSERT_TRUE(WaitFor([&] { return x_rect() == Text(before); }, 10000))
        << "the X server has " << x_rect() << ", the window " << Text(before);
    const std::string in_tab = LaidOutTabSize(0);
    ASSERT_TRUE(WaitFor([&] { return Caption(0) == in_tab; }, 5000)) << Caption(0);
    EXPECT_FALSE(told());

    if (c.by_page)
      ClickFullScreenButton(0);
    else
      window_->ToggleFullScreen();
    EXPECT_TRUE(WaitFor(told, 10000)) << "the window manager was not told";
    EXPECT_TRUE(window_->IsFullScreen());
    EXPECT_TRUE(WaitFor([&] { return x_rect() == Text(screen); }, 10000))
        << "the X server has " << x_rect();
    EXPECT_TRUE(
        WaitFor([&] { return Caption(0) == screen_size + (c.by_page ? " full" : ""); }, 10000))
        << "the page has " << Caption(0);

    GoOut(c.way);
    EXPECT_TRUE(WaitFor([&] { return !told(); }, 10000)) << "the window manager was not told";
    EXPECT_FALSE(window_->IsFullScreen());
    EXPECT_EQ(Text(ModelRect(hwnd)), Text(before));
    EXPECT_TRUE(WaitFor([&] { return x_rect() == Text(before); }, 10000))
        << "the X server has " << x_rect() << " instead of " << Text(before);
    if (c.way == WayOut::kTabSwitch)
      window_->SwitchToNextTab();
    EXPECT_TRUE(WaitFor([&] { return Caption(0) == in_tab; }, 10000))
        << "the page has " << Caption(0);
    RunFor(300);
    EXPECT_FALSE(told()) << "a late report of the page told the window manager again";
    EXPECT_FALSE(window_->IsFullScreen());
  }
}

}  // namespace
