// The main window over headless windows and the engine double: hit test, tray icon callbacks and
// menu, the primary account, closing (however the close arrives), the icon, the shadow, the
// client-wide clean-up.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "src/browser/cef_single_browser_ui.h"
#include "src/browser/window_messages.h"
#include "src/data/data_directory.h"
#include "src/ui/main_wnd_hit_test.h"
#include "tests/ui/ui_test_env.h"

namespace kelvo::ui_test {
namespace {

namespace fs = std::filesystem;

RECT WindowRect(HWND hwnd) {
  RECT rc{};
  GetWindowRect(hwnd, &rc);
  return rc;
}

TEST(MainWndHitTest, BordersAndCornersWithinFivePixelsEitherSide) {
  struct Case {
    RECT window;
    int x, y;
    LRESULT expected;
  };
  const RECT w{100, 200, 1200, 950};
  const RECT left_monitor{-1500, -20, -400, 730};  // on a monitor left of the primary one
  const Case cases[] = {
      {w, 103, 202, HTTOPLEFT},  // 3 inside the left edge, 2 below the top
      {w, 95, 195, HTTOPLEFT},   // 5 outside both
      {w, 94, 500, HTCLIENT},    // 6 outside the left edge
      {w, 105, 500, HTLEFT},
      {w, 106, 500, HTCLIENT},
      {w, 100, 950, HTBOTTOMLEFT},
      {w, 1200, 200, HTTOPRIGHT},
      {w, 1196, 500, HTRIGHT},
      {w, 1205, 955, HTBOTTOMRIGHT},
      {w, 600, 205, HTTOP},
      {w, 600, 206, HTCLIENT},
      {w, 600, 945, HTBOTTOM},
      {w, 600, 500, HTCLIENT},
      {w, 600, 230, HTCLIENT},  // where a caption would be: the page drags the window instead
      {left_monitor, -1497, -18, HTTOPLEFT},
      {left_monitor, -402, 300, HTRIGHT},
      {left_monitor, -900, 733, HTBOTTOM},
      {left_monitor, -900, 300, HTCLIENT},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kelvo::ui::MainWndHitTest(c.window, c.x, c.y), c.expected)
        << "at " << c.x << "," << c.y;
  }
}

// A game window as the main window's actions see it: it records what it was asked to do.
class FakeGameWnd : public CGameWndEvent {
 public:
  FakeGameWnd(std::string name, std::vector<std::string>* log)
      : name_(std::move(name)), log_(log) {}
  HWND GetGameHwnd() const override { return nullptr; }
  void AddTabButton(int) override {}
  bool OnTabPageLoaded(int) override { return false; }
  void UpdateTabCaption(int, const CefString&) override {}
  void OpenPopupTab(int, const CefString&) override {}
  void CloseTab(int, int) override {}
  void ReloadSelectedTab() override {}
  void CloseGameWnd(UINT result) override {
    log_->push_back("close " + name_ + " " + std::to_string(result));
  }
  void ToggleFullScreen() override {}
  void OneKeyClean() override {}
  void SwitchToNextTab() override {}
  void OpenNewTab() override {}

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

class MainWndTest : public UiTest {
 protected:
  void TearDown() override {
    window_.reset();
    UiTest::TearDown();
  }

  TestMainWnd& Open(bool with_lobby = true) {
    window_ = std::make_unique<TestMainWnd>();
    window_->without_lobby = !with_lobby;
    EXPECT_NE(window_->Create(), nullptr);
    Pump();
    return *window_;
  }

  CGameWindowRegistry& Registry() {
    CCefSingleBrowserUI* lobby = window_->GetLobbyBrowser();
    EXPECT_NE(lobby, nullptr);
    EXPECT_NE(lobby->GetHostWnd(), nullptr);
    return *lobby->GetHostWnd();
  }

  std::unique_ptr<TestMainWnd> window_;
};

TEST_F(MainWndTest, CreatesItsLobbyControlAndPublishesItself) {
  TestMainWnd& wnd = Open();
  ASSERT_NE(wnd.GetLobbyBrowser(), nullptr);
  EXPECT_EQ(wnd.GetLobbyBrowser()->GetOwnerHwnd(), wnd.GetHWND());
  EXPECT_EQ(wnd.GetLobbyBrowser()->GetAccountId(), -1);
  ASSERT_NE(FakeEngine::Get().Last(), nullptr);
  EXPECT_EQ(FakeEngine::Get().Last()->url, "https://@LobbyHost@/veduz/index.html#/index");
  EXPECT_EQ(kelvo::ui::GetMainWndEvent(), static_cast<CMainWndEvent*>(&wnd));
  EXPECT_EQ(kelvo::ui::GetMainWndHandle(), wnd.GetHWND());
  EXPECT_EQ(wnd.GetPrimaryAccountId(), -1);
  // The caption style went; the clip styles came.
  const auto style = static_cast<DWORD>(GetWindowLongW(wnd.GetHWND(), GWL_STYLE));
  EXPECT_EQ(style & WS_CAPTION, 0u);
  EXPECT_NE(style & WS_CLIPSIBLINGS, 0u);
  window_.reset();
  EXPECT_EQ(kelvo::ui::GetMainWndEvent(), nullptr);
}

TEST_F(MainWndTest, SetsItsSmallIconFromTheExecutablesIcon) {
  TestMainWnd& wnd = Open();
  ASSERT_EQ(wnd.icons_set.size(), 1u);
  EXPECT_EQ(wnd.icons_set[0], ICON_SMALL);
}

TEST_F(MainWndTest, TrayCallbacksAndMenu) {
  struct Case {
    const char* name;
    LPARAM mouse_message;
    UINT menu_answer;
    bool menu_shown;
    bool visible_after;
    bool quits;
  };
  const Case cases[] = {
      {"left click shows everything", WM_LBUTTONDOWN, 0, false, true, false},
      {"right click, show", WM_RBUTTONDOWN, CMainWnd::kTrayCommandShow, true, true, false},
      {"right click, exit", WM_RBUTTONDOWN, CMainWnd::kTrayCommandExit, true, false, true},
      {"right click, dismissed", WM_RBUTTONDOWN, 0, true, false, false},
      {"other mouse message", WM_MOUSEMOVE, 0, false, false, false},
      {"no mouse message", 0, 0, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestMainWnd& wnd = Open();
    ShowWindow(wnd.GetHWND(), SW_HIDE);
    wnd.menu_answer = c.menu_answer;
    wnd.Send(WM_TRAY_NOTIFY, CMainWnd::kTrayIconId, c.mouse_message);
    const bool quit = Pump();
    EXPECT_EQ(wnd.menu_item_counts, c.menu_shown ? std::vector<int>{3} : std::vector<int>{});
    EXPECT_EQ(IsWindowVisible(wnd.GetHWND()) != FALSE, c.visible_after);
    EXPECT_EQ(quit, c.quits);
    EXPECT_EQ(wnd.close_reports, c.quits ? 1 : 0);
    window_.reset();
  }
}

TEST_F(MainWndTest, PrimaryAccountBeforeTheLobbyControlExists) {
  TestMainWnd& wnd = Open(/*with_lobby=*/false);
  ASSERT_EQ(wnd.GetLobbyBrowser(), nullptr);
  EXPECT_EQ(wnd.Send(WM_SET_PRIMARY_ACCOUNT, 7, 0), 0);
  EXPECT_EQ(wnd.GetPrimaryAccountId(), 7);
}

TEST_F(MainWndTest, PrimaryAccountReachesTheLobbyControlAndItsHost) {
  TestMainWnd& wnd = Open();
  ::PostMessageW(wnd.GetHWND(), WM_SET_PRIMARY_ACCOUNT, 7, 0);
  Pump();
  EXPECT_EQ(wnd.GetPrimaryAccountId(), 7);
  EXPECT_EQ(wnd.GetLobbyBrowser()->GetAccountId(), 7);
  EXPECT_EQ(Registry().GetGameWindows().size(), 0u);
  EXPECT_EQ(wnd.GetLobbyBrowser()->GetHostWnd()->GetPrimaryAccountId(), 7);
}

// However the close arrives (the tray's exit, the page's close, or the window manager's close
// button that posts WM_CLOSE directly), every game window is closed, last first, before the
// report goes and the loop ends; the window itself stays.
TEST_F(MainWndTest, EveryCloseClosesTheGameWindowsFirst) {
  for (const bool through_exit : {true, false}) {
    SCOPED_TRACE(through_exit ? "OnExitApp" : "WM_CLOSE");
    TestMainWnd& wnd = Open();
    std::vector<std::string> log;
    FakeGameWnd first("first", &log), second("second", &log);
    Registry().AddGameWnd(&first);
    Registry().AddGameWnd(&second);
    if (through_exit)
      wnd.OnExitApp();
    else
      ::PostMessageW(wnd.GetHWND(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(Pump());
    EXPECT_EQ(log, (std::vector<std::string>{"close second 1", "close first 1"}));
    EXPECT_TRUE(Registry().GetGameWindows().empty());
    EXPECT_EQ(wnd.close_reports, 1);
    EXPECT_TRUE(IsWindow(wnd.GetHWND()));
    // A second close sends no second report.
    wnd.Send(WM_CLOSE);
    EXPECT_EQ(wnd.close_reports, 1);
    window_.reset();
  }
}

// When the last game window went before its tabs' events were handled, those events reach the
// main window (its tab set is current again): their texts must be freed there, not leaked.
TEST_F(MainWndTest, FreesTheTextsOfTabEventsLeftOverByAGoneGameWindow) {
  TestMainWnd& wnd = Open();
  const long before = PendingMessageTexts();
  for (const UINT message : {WM_TAB_POPUP, WM_TAB_TITLE, WM_TAB_ADDRESS})
    EXPECT_TRUE(PostTextMessage(wnd.GetHWND(), message, 7, CefString("https://example.test/")));
  EXPECT_EQ(PendingMessageTexts(), before + 3);
  Pump();
  EXPECT_EQ(PendingMessageTexts(), before);
  window_.reset();
}

TEST_F(MainWndTest, ShadowFollowsTheWindow) {
  TestMainWnd& wnd = Open();
  kelvo::ui::WindowShadow* shadow = wnd.GetShadow();
  ASSERT_NE(shadow, nullptr);
  ASSERT_NE(shadow->GetHWND(), nullptr);
  EXPECT_EQ(GetParent(shadow->GetHWND()), wnd.GetHWND());
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(shadow->GetHWND(), GWL_EXSTYLE)) &
                (WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW),
            WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW);

  MoveWindow(wnd.GetHWND(), 300, 200, 1100, 750, TRUE);
  Pump();
  RECT rc = WindowRect(shadow->GetHWND());
  EXPECT_EQ(rc.left, 295);
  EXPECT_EQ(rc.top, 197);
  EXPECT_EQ(rc.right - rc.left, 1110);
  EXPECT_EQ(rc.bottom - rc.top, 760);

  MoveWindow(wnd.GetHWND(), 300, 200, 1300, 800, TRUE);
  Pump();
  rc = WindowRect(shadow->GetHWND());
  EXPECT_EQ(rc.left, 295);
  EXPECT_EQ(rc.right - rc.left, 1310);
  EXPECT_EQ(rc.bottom - rc.top, 810);

  ShowWindow(wnd.GetHWND(), SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(shadow->GetHWND()));
  ShowWindow(wnd.GetHWND(), SW_SHOWNORMAL);
  EXPECT_TRUE(IsWindowVisible(shadow->GetHWND()));

  // Minimised, the window leaves no shadow behind; restored, it has it again.
  ShowWindow(wnd.GetHWND(), SW_MINIMIZE);
  Pump();
  EXPECT_FALSE(IsWindowVisible(shadow->GetHWND()));
  ShowWindow(wnd.GetHWND(), SW_RESTORE);
  Pump();
  EXPECT_TRUE(IsWindowVisible(shadow->GetHWND()));
}

TEST_F(MainWndTest, HidingAndShowingAllKeepsTheWindowsState) {
  TestMainWnd& wnd = Open();
  const HWND hwnd = wnd.GetHWND();
  struct Case {
    const char* name;
    int show;  // the state the window is put in first
    bool boss_key;
  };
  const Case cases[] = {
      {"maximised, boss key", SW_SHOWMAXIMIZED, true},
      {"maximised, show all", SW_SHOWMAXIMIZED, false},
      {"normal, boss key", SW_SHOWNORMAL, true},
      {"normal, show all", SW_SHOWNORMAL, false},
  };
  for (const Case& c : cases) {
    ShowWindow(hwnd, c.show);
    if (c.show == SW_SHOWNORMAL)
      MoveWindow(hwnd, 310, 220, 1100, 750, TRUE);
    Pump();
    const RECT before = WindowRect(hwnd);
    const bool zoomed = IsZoomed(hwnd) != FALSE;
    if (c.boss_key) {
      wnd.OnBossKey();  // no game window: it only shows and raises the main window
      ShowWindow(hwnd, SW_HIDE);
      wnd.OnBossKey();
    } else {
      wnd.OnShowAll(false);
      EXPECT_FALSE(IsWindowVisible(hwnd)) << c.name;
      wnd.OnShowAll(true);
    }
    Pump();
    const RECT after = WindowRect(hwnd);
    EXPECT_TRUE(IsWindowVisible(hwnd)) << c.name;
    EXPECT_EQ(IsZoomed(hwnd) != FALSE, zoomed) << c.name;
    EXPECT_TRUE(EqualRect(&before, &after)) << c.name;
  }
  // A minimised window comes back, as it was before it was minimised.
  ShowWindow(hwnd, SW_SHOWMAXIMIZED);
  ShowWindow(hwnd, SW_MINIMIZE);
  wnd.OnShowAll(true);
  EXPECT_FALSE(IsIconic(hwnd));
  EXPECT_TRUE(IsZoomed(hwnd));
}

TEST_F(MainWndTest, HotkeysAreBoundByMessageAndDispatchedToTheActions) {
  TestMainWnd& wnd = Open();
  ShowWindow(wnd.GetHWND(), SW_SHOWNORMAL);
  // Hotkey 2 is the boss key: with no game window it shows and raises the main window.
  ShowWindow(wnd.GetHWND(), SW_HIDE);
  EXPECT_EQ(wnd.Send(WM_HOTKEY, 2, 0), 0);
  EXPECT_TRUE(IsWindowVisible(wnd.GetHWND()));
  // Hotkey 4 reloads the lobby page when no game window holds the focus.
  FakeEngine::Get().AfterCreated(*FakeEngine::Get().Last());
  Pump();
  wnd.Send(WM_HOTKEY, 4, 0);
  EXPECT_EQ(FakeEngine::Get().Last()->reloads, 1);
}

class CleanUpTest : public MainWndTest {
 protected:
  static void Touch(const std::string& folder) {
    fs::create_directories(folder);
    std::ofstream(folder + "/cookies.db") << "old";
  }
};

// The lobby's browser keeps using its storage folder, so the clean-up keeps its login there (the
// engine drops only its caches) and deletes what no browser uses.
TEST_F(CleanUpTest, EmptiesTheCacheButLeavesALiveBrowsersFolderToTheEngine) {
  TestMainWnd& wnd = Open();
  const std::string cache = kelvo::GetDataDirectory() + "/cacheData";
  const std::string lobby_folder = cache + "/interface";
  ASSERT_EQ(FakeEngine::Get().Last()->storage, lobby_folder);
  Touch(lobby_folder);
  Touch(cache + "/17");
  std::ofstream(cache + "/size_record") << "1";
  ASSERT_TRUE(kelvo::SaveRecord("clearlablecache", "TRUE"));
  ASSERT_TRUE(kelvo::SaveRecord("clearlablememory", "TRUE"));

  wnd.OnOneKeyClean();

  EXPECT_EQ(wnd.clean_up_boxes, 1);
  EXPECT_TRUE(fs::exists(lobby_folder + "/cookies.db"));
  EXPECT_EQ(FakeEngine::Get().cleared_paths, std::vector<std::string>{lobby_folder});
  EXPECT_FALSE(fs::exists(cache + "/17"));
  EXPECT_FALSE(fs::exists(cache + "/size_record"));
}

TEST_F(CleanUpTest, RecordsOtherThanTrueLeaveTheCacheAlone) {
  TestMainWnd& wnd = Open();
  const std::string folder = kelvo::GetDataDirectory() + "/cacheData/17";
  Touch(folder);
  for (const char* value : {"", "yes", "true ", "1"}) {
    ASSERT_TRUE(kelvo::SaveRecord("clearlablecache", value) || *value == '\0');
    wnd.OnOneKeyClean();
    EXPECT_TRUE(fs::exists(folder)) << value;
  }
}

TEST_F(CleanUpTest, TheConfirmationClosesItselfAfterAboutASecond) {
  TestMainWnd& wnd = Open();
  wnd.show_real_box = true;
  const auto start = std::chrono::steady_clock::now();
  wnd.OnOneKeyClean();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(900));
  EXPECT_LT(elapsed, std::chrono::seconds(5));
}

}  // namespace
}  // namespace kelvo::ui_test
