// The lobby over the real engine on a display: the drag band finds the engine's own view window
// and a real pointer drags the main window with it.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/skin/paint_manager_ui.h"
#include "platform/win/windows/winuser.h"
#include "src/browser/cef_single_browser_ui.h"
#include "src/browser/lobby_drag_hook.h"
#include "tests/support/display/main_loop.h"
#include "tests/support/display/test_engine.h"

namespace {

using kelvo::test::RunFor;
using kelvo::test::WaitFor;

// Runs xdotool with `args` while the main loop goes on serving the pointer's events.
bool Pointer(std::vector<std::string> args) {
  // The program name goes in front, so callers list only xdotool's own commands; several can be
  // chained in one run, with "sleep" between them.
  args.insert(args.begin(), "xdotool");
  return kelvo::test::RunProgram(std::move(args));
}

RECT WindowRect(HWND hwnd) {
  RECT rc{};
  GetWindowRect(hwnd, &rc);
  return rc;
}

// Each test gets a fresh 800 by 600 main window at (100, 100) whose area the lobby control fills,
// while one engine, started before the first test, serves the whole suite.
class LobbyDisplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    engine_ = std::make_unique<kelvo::test::TestEngine>("kelvo-lobby-display");
    ASSERT_TRUE(engine_->started());
  }
  static void TearDownTestSuite() { engine_.reset(); }

  void SetUp() override {
    WNDCLASSEXW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"LobbyDisplayMain";
    RegisterClassExW(&wc);
    main_ = CreateWindowExW(0, u"LobbyDisplayMain", u"lobby", WS_POPUP | WS_VISIBLE, 100, 100, 800,
                            600, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(main_, nullptr);
    manager_.Init(main_);
    ui_ = std::make_unique<CCefSingleBrowserUI>();
    // "%23" is an escaped '#', which unescaped would begin the URL's fragment and cut the page
    // off.
    ui_->SetAttribute(u"URL",
                      u"data:text/html,<body style='margin:0;background:%2336a'>lobby</body>");
    ui_->SetPos(RECT{0, 0, 800, 600});
    ui_->SetManager(&manager_, nullptr, true);
  }

  void TearDown() override {
    // The browser reference has to be taken while the control still exists. The wait then lets the
    // browser finish closing, for at most five seconds, before its parent window is destroyed.
    CefRefPtr<ZurErudavu> browser = ui_->GetBrowser();
    ui_.reset();
    if (browser)
      WaitFor([&] { return !browser->GetHost(); }, 5000);
    DestroyWindow(main_);
  }

  static std::unique_ptr<kelvo::test::TestEngine> engine_;
  HWND main_ = nullptr;
  CPaintManagerUI manager_;
  std::unique_ptr<CCefSingleBrowserUI> ui_;
};
std::unique_ptr<kelvo::test::TestEngine> LobbyDisplayTest::engine_;

TEST_F(LobbyDisplayTest, ThePointerDragsTheMainWindowByTheLobbyPagesTopBand) {
  // The browser and the drag hook appear while the main loop runs, so both are awaited before the
  // view handle is read.
  ASSERT_TRUE(WaitFor([&] { return ui_->GetBrowser() && LobbyDragHook::IsInstalled(); }));
  const HWND view = ui_->GetBrowser()->GetHost()->GetWindowHandle();
  ASSERT_TRUE(IsChild(ui_->GetHostWnd()->GetHWND(), view));
  RunFor(300);

  // Below the band: the page gets the press, the window stays.
  const RECT start = WindowRect(main_);
  const std::string x = std::to_string(start.left + 300);
  ASSERT_TRUE(Pointer({"mousemove", x, std::to_string(start.top + 200), "sleep", "0.2", "mousedown",
                       "1", "sleep", "0.2", "mousemove", x, std::to_string(start.top + 260),
                       "sleep", "0.2", "mouseup", "1"}));
  RunFor(300);
  EXPECT_EQ(WindowRect(main_).top, start.top);

  // In the band: the window follows the pointer.
  std::vector<std::string> drag = {"mousemove", x,       std::to_string(start.top + 30),
                                   "sleep",     "0.2",   "mousedown",
                                   "1",         "sleep", "0.2"};
  // Five moves of 12 right and 8 down end 60 right of and 40 below the press; the pauses let the
  // window follow step by step.
  for (int step = 1; step <= 5; ++step) {
    drag.insert(drag.end(), {"mousemove", std::to_string(start.left + 300 + 12 * step),
                             std::to_string(start.top + 30 + 8 * step), "sleep", "0.1"});
  }
  drag.insert(drag.end(), {"sleep", "0.2", "mouseup", "1"});
  ASSERT_TRUE(Pointer(drag));
  // The last move may reach the window after xdotool has ended, so the left edge is awaited; the
  // top is compared once that has settled.
  EXPECT_TRUE(WaitFor([&] { return WindowRect(main_).left == start.left + 60; }, 3000))
      << "left " << WindowRect(main_).left << " instead of " << start.left + 60;
  EXPECT_EQ(WindowRect(main_).top, start.top + 40);
  // An unchanged width shows that the window was moved and not resized.
  EXPECT_EQ(WindowRect(main_).right - WindowRect(main_).left, 800);
}

}  // namespace
