#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/skin/paint_manager_ui.h"
#include "src/browser/cef_single_browser_ui.h"
#include "src/browser/crash_reload_policy.h"
#include "src/browser/lobby_drag_hook.h"
#include "src/data/data_directory.h"
#include "tests/browser/browser_test_env.h"

namespace kelvo::browser_test {
namespace {

namespace fs = std::filesystem;

RECT WindowRect(HWND hwnd) {
  RECT rc{};
  GetWindowRect(hwnd, &rc);
  return rc;
}

// The main window's place for the lobby control: a top-level window with a paint manager.
class LobbyBrowserTest : public BrowserTest {
 protected:
  // The main window is shown first, because the host counts as visible only if its parent is.
  void SetUp() override {
    BrowserTest::SetUp();
    ShowWindow(main_->hwnd(), SW_SHOWNORMAL);
    manager_.Init(main_->hwnd());
  }
  // The control goes before the main window that contains its host, and the messages its closing
  // leaves behind run in between. Left to the destructors, this would happen after the base class
  // had been torn down.
  void TearDown() override {
    ui_.reset();
    Pump();
    main_.reset();
    BrowserTest::TearDown();
  }

  static std::string CacheFolder(const std::string& name) {
    return GetDataDirectory() + "/cacheData/" + name;
  }
  static void Touch(const std::string& folder) {
    fs::create_directories(folder);
    std::ofstream(folder + "/cookies.db") << "old";
  }

  // Creates and initialises the control; answers the browser the engine was asked for.
  FakeBrowser* Start(int account_id = -1) {
    // SetManager() comes last because its final argument starts the initialisation, which asks the
    // engine for a browser. Account, URL, opener and position have to be in place by then.
    ui_ = std::make_unique<CCefSingleBrowserUI>();
    ui_->SetAccountId(account_id);
    ui_->SetAttribute(u"URL", u"https://lobby.example/index.html#/index");
    // The host is compared before during_open_ runs, since that function may close the host and
    // leave the control without one.
    ui_->SetGameWindowOpener([this](CCefSingleBrowserWnd& host, const CefString& url) {
      opened_.push_back(url.ToString());
      EXPECT_EQ(&host, ui_->GetHostWnd());
      if (during_open_)
        during_open_();
    });
    ui_->SetPos(RECT{10, 20, 810, 620});
    ui_->SetManager(&manager_, nullptr, true);
    return FakeEngine::Get().Last();
  }

  // The browser exists: its view window inside the host window, announced to the client.
  void Create(FakeBrowser& browser) {
    view_ = std::make_unique<RecordingWindow>(host(), WS_CHILD | WS_VISIBLE);
    browser.window = view_->hwnd();
    FakeEngine::Get().AfterCreated(browser);
    Pump();
  }

  // Null before the control starts and again once its host window has closed, so tests that need
  // the handle afterwards save it first.
  HWND host() const {
    return ui_->GetHostWnd() != nullptr ? ui_->GetHostWnd()->GetHWND() : nullptr;
  }

  // A pointer, unlike the manager, so that TearDown() can choose the moment it is destroyed.
  std::unique_ptr<RecordingWindow> main_ = std::make_unique<RecordingWindow>();
  CPaintManagerUI manager_;
  std::unique_ptr<CCefSingleBrowserUI> ui_;
  std::unique_ptr<RecordingWindow> view_;
  std::vector<std::string> opened_;
  std::function<void()> during_open_;  // runs inside the game window's (modal) run
};

TEST_F(LobbyBrowserTest, StartsTheBrowserInItsHostWindowOnAnEmptiedSharedFolder) {
  Touch(CacheFolder("interface"));
  FakeBrowser* browser = Start();
  ASSERT_NE(browser, nullptr);
  ASSERT_NE(host(), nullptr);

  WCHAR name[64] = {};
  GetClassNameW(host(), name, 64);
  EXPECT_EQ(std::u16string(name), u"CZURErudavuWnd");
  EXPECT_EQ(GetParent(host()), main_->hwnd());
  EXPECT_TRUE(IsWindowVisible(host()));

  EXPECT_EQ(browser->url, "https://lobby.example/index.html#/index");
  EXPECT_EQ(browser->window_info.parent_window, host());
  EXPECT_EQ(browser->window_info.style, 0x56010000U);
  // The engine talks to the control's own handler, and that handler names the host as its owner,
  // which ties the browser's events to the host window.
  EXPECT_EQ(browser->client().get(), static_cast<CefClient*>(ui_->GetClientHandler().get()));
  EXPECT_EQ(ui_->GetClientHandler()->GetOwnerWindow(), host());

  EXPECT_EQ(browser->storage, CacheFolder("interface"));
  EXPECT_TRUE(fs::is_directory(CacheFolder("interface")));
  EXPECT_FALSE(fs::exists(CacheFolder("interface") + "/cookies.db"));

  EXPECT_EQ(std::u16string(ui_->GetClass()), u"CEF3BrowserUI");
  // The lookup name differs from the class name above and is case sensitive: the lower-case
  // spelling finds nothing.
  EXPECT_EQ(ui_->GetInterface(u"CEF3Browser"), ui_.get());
  EXPECT_EQ(ui_->GetInterface(u"cef3browser"), nullptr);
}

TEST_F(LobbyBrowserTest, AnAccountGetsItsOwnFolderAndAFolderInUseIsSharedAsItIs) {
  FakeBrowser* browser = Start(7);
  EXPECT_EQ(browser->storage, CacheFolder("7"));

  // A second lobby on the same folder while the first browser lives: it joins the live storage,
  // which keeps the first one's login.
  Touch(CacheFolder("7"));
  auto second = std::make_unique<CCefSingleBrowserUI>();
  second->SetAccountId(7);
  second->SetManager(&manager_, nullptr, true);
  EXPECT_TRUE(FakeEngine::Get().cleared_paths.empty());
  EXPECT_EQ(FakeEngine::Get().Last()->storage, CacheFolder("7"));
  EXPECT_TRUE(fs::exists(CacheFolder("7") + "/cookies.db"));
  second.reset();
  Pump();
}

TEST_F(LobbyBrowserTest, WithoutAnApplicationDataFolderTheLobbyKeepsItsStorageInMemory) {
  // Too long a path: the system has no application-data folder to give.
  setenv("XDG_DATA_HOME", ("/" + std::string(300, 'x')).c_str(), 1);
  // The variable has to be changed before this call, in which the control settles on its storage.
  FakeBrowser* browser = Start();
  EXPECT_EQ(browser->storage, "");
  EXPECT_TRUE(FakeEngine::Get().cleared_paths.empty());
}

TEST_F(LobbyBrowserTest, TheCreatedBrowserIsFittedOnePixelInsideTheControl) {
  FakeBrowser* browser = Start();
  Create(*browser);
  // All four sides are one pixel in, the top included: 10 + 1 = 11, 20 + 1 = 21, 800 - 2 = 798 and
  // 600 - 2 = 598. The view keeps the control's full 800 by 600 from the same corner, so its right
  // and bottom edges are clipped.
  RECT host_rc = WindowRect(host());
  RECT main_rc = WindowRect(main_->hwnd());
  EXPECT_EQ(host_rc.left - main_rc.left, 11);
  EXPECT_EQ(host_rc.top - main_rc.top, 21);
  EXPECT_EQ(host_rc.right - host_rc.left, 798);
  EXPECT_EQ(host_rc.bottom - host_rc.top, 598);
  RECT view_rc = WindowRect(view_->hwnd());
  EXPECT_EQ(view_rc.left, host_rc.left);
  EXPECT_EQ(view_rc.top, host_rc.top);
  EXPECT_EQ(view_rc.right - view_rc.left, 800);
  EXPECT_EQ(view_rc.bottom - view_rc.top, 600);
}

TEST_F(LobbyBrowserTest, PopupsOpenGameWindowsAndEveryTextIsFreedOnce) {
  FakeBrowser* browser = Start();
  Create(*browser);
  FakeEngine& engine = FakeEngine::Get();
  engine.Popup(*browser, "https://games.example/one");
  engine.Popup(*browser, "https://games.example/two");
  engine.Title(*browser, "lobby");
  engine.Address(*browser, "https://lobby.example/#/games");
  engine.LoadEnd(*browser);
  engine.Download(*browser, "https://games.example/f.zip", "f.zip");
  // Only the two popups may open something. The title and the address carry texts that have to be
  // freed even though nothing is opened for them, and neither the finished load nor the download
  // may close the host.
  Pump();
  EXPECT_EQ(opened_,
            (std::vector<std::string>{"https://games.example/one", "https://games.example/two"}));
  EXPECT_EQ(PendingMessageTexts(), 0);
  EXPECT_TRUE(IsWindow(host()));
}

TEST_F(LobbyBrowserTest, AfterCloseNothingIsActedOnAndQueuedTextsAreFreed) {
  FakeBrowser* browser = Start();
  Create(*browser);
  const HWND old_host = host();
  // Posted ahead of the three events, so it is handled first and their messages are still queued
  // when the window goes.
  PostMessageW(old_host, WM_CLOSE, 0, 0);
  FakeEngine& engine = FakeEngine::Get();
  engine.Popup(*browser, "https://games.example/late");
  engine.Title(*browser, "late");
  engine.Address(*browser, "https://lobby.example/late");
  // One text each for the popup, the title and the address. Discarding the messages without
  // freeing these would leave the count at 3.
  EXPECT_EQ(PendingMessageTexts(), 3);
  Pump();
  EXPECT_FALSE(IsWindow(old_host));
  EXPECT_EQ(ui_->GetHostWnd(), nullptr);
  EXPECT_TRUE(opened_.empty());
  EXPECT_EQ(PendingMessageTexts(), 0);
  // The control outlives its host window.
  ui_->SetPos(RECT{0, 0, 400, 300});
  ui_->SetInternVisible(false);
}

TEST_F(LobbyBrowserTest, AHostClosedWhileAGameWindowRunsGoesOnlyAfterItsMessage) {
  FakeBrowser* browser = Start();
  Create(*browser);
  const HWND old_host = host();
  // The game window's modal loop handles the host's close while the popup message that opened
  // it is still being handled.
  during_open_ = [&] {
    // The popup's handler is still on the stack when this inner loop destroys the window. The host
    // object must outlive its handle until that handler returns, or the handler would go on in
    // freed memory.
    PostMessageW(old_host, WM_CLOSE, 0, 0);
    Pump();
    EXPECT_FALSE(IsWindow(old_host));
  };
  FakeEngine::Get().Popup(*browser, "https://games.example/one");
  FakeEngine::Get().Title(*browser, "queued behind the popup");
  Pump();
  // The title was queued before the close but behind the popup, so it is dealt with inside the
  // nested loop. Its text must be freed there too.
  EXPECT_EQ(opened_.size(), 1U);
  EXPECT_EQ(ui_->GetHostWnd(), nullptr);
  EXPECT_EQ(PendingMessageTexts(), 0);
}

TEST_F(LobbyBrowserTest, TheBrowserClosingClosesTheHostWindow) {
  FakeBrowser* browser = Start();
  Create(*browser);
  const HWND old_host = host();
  ui_.reset();  // the main window goes: the browser is asked to close, by force
  EXPECT_TRUE(browser->close_requested);
  EXPECT_TRUE(browser->close_forced);
  EXPECT_TRUE(IsWindow(old_host)) << "the host waits for the browser";
  // The browser reports that it has closed, and only then does the host window follow, although
  // the control that made it is long gone.
  FakeEngine::Get().FinishClose(*browser);
  Pump();
  EXPECT_FALSE(IsWindow(old_host));
}

TEST_F(LobbyBrowserTest, ACrashedLobbyComesBackOnceAMinute) {
  FakeBrowser* browser = Start();
  Create(*browser);
  // Calls the handler directly and runs on the real clock. Both crashes happen almost at once, so
  // the second is well within the minute.
  auto crash = [&] {
    ui_->GetClientHandler()->OnRenderProcessTerminated(browser, TS_PROCESS_CRASHED);
    Pump();
  };
  crash();
  EXPECT_EQ(browser->reloads, 1);
  crash();
  EXPECT_EQ(browser->reloads, 1) << "a second crash within a minute is left to the user";
}

TEST_F(LobbyBrowserTest, TheLobbysFullScreenRequestIsTakenBack) {
  FakeBrowser* browser = Start();
  Create(*browser);
  CefRefPtr<CefDisplayHandler> display = ui_->GetClientHandler()->GetDisplayHandler();
  display->OnFullscreenModeChange(browser, true);
  Pump();
  EXPECT_EQ(browser->fullscreen_exits, 1);
  display->OnFullscreenModeChange(browser, false);  // its leaving asks for nothing more
  Pump();
  EXPECT_EQ(browser->fullscreen_exits, 1);
}

// The minute counts from the last reload, not from the last crash. After the reload at 100, the
// crash at 159 is 59 seconds later and refused; the one at 160 is exactly 60 later and allowed,
// even though another came a second before. That reload starts a new minute, so 200 is refused
// again.
TEST(CrashReloadPolicyTest, ReloadsAgainOnlyAfterAQuietMinute) {
  using std::chrono::seconds;
  const CrashReloadPolicy::Clock::time_point t0{};
  CrashReloadPolicy policy;
  EXPECT_TRUE(policy.ShouldReload(t0 + seconds(100)));
  EXPECT_FALSE(policy.ShouldReload(t0 + seconds(101)));
  EXPECT_FALSE(policy.ShouldReload(t0 + seconds(159)));
  EXPECT_TRUE(policy.ShouldReload(t0 + seconds(160)));
  EXPECT_FALSE(policy.ShouldReload(t0 + seconds(200)));
}

// Presses and moves over the lobby page, as the display would deliver them.
void Mouse(HWND target, UINT message, int x, int y) {
  // The message itself carries no coordinates, so whoever handles it has to ask for the cursor,
  // which must be in place before the message runs.
  SetCursorPos(x, y);
  PostMessageW(target, message, 0, 0);
  Pump();
}

TEST_F(LobbyBrowserTest, TheTopBandOfTheLobbyPageDragsTheMainWindow) {
  FakeBrowser* browser = Start();
  Create(*browser);
  // The start of a load is what installs the hook; it needs a view window to watch, so Create()
  // comes first.
  FakeEngine::Get().LoadStart(*browser);
  Pump();
  ASSERT_TRUE(LobbyDragHook::IsInstalled());

  const RECT before = WindowRect(main_->hwnd());
  // The press at 300, 50 and the move to 340, 80 differ by 40 and 30, which is how far the window
  // has to travel. The width check shows that it was moved and not resized.
  Mouse(view_->hwnd(), WM_LBUTTONDOWN, before.left + 300, before.top + 50);
  Mouse(view_->hwnd(), WM_MOUSEMOVE, before.left + 340, before.top + 80);
  Mouse(view_->hwnd(), WM_LBUTTONUP, before.left + 340, before.top + 80);
  const RECT after = WindowRect(main_->hwnd());
  EXPECT_EQ(after.left - before.left, 40);
  EXPECT_EQ(after.top - before.top, 30);
  EXPECT_EQ(after.right - after.left, before.right - before.left);

  // The hook goes with the host window.
  ui_.reset();
  // Destroying the control does not end the host at once. It waits for the browser to close, and
  // the hook is gone after that.
  FakeEngine::Get().FinishClose(*browser);
  Pump();
  EXPECT_FALSE(LobbyDragHook::IsInstalled());
}

// Installs the hook directly on plain windows, so the band can be tested without a control or a
// browser.
class DragBandTest : public BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    ShowWindow(main_.hwnd(), SW_SHOWNORMAL);
    ASSERT_TRUE(LobbyDragHook::Install(render_.hwnd(), main_.hwnd()));
  }
  void TearDown() override {
    // The hook is shared static state, so one left behind would still be there for the next test.
    LobbyDragHook::Remove();
    BrowserTest::TearDown();
  }
  RecordingWindow main_;
  // Must be declared after main_, whose handle its initialiser uses as the parent.
  RecordingWindow render_{main_.hwnd(), WS_CHILD | WS_VISIBLE};
  RecordingWindow other_;  // a game window's page, say
};

// Row 75 drags and row 76 does not, so the band is the top 76 rows, counted from 0. Each drag that
// counts moves the window by 15 and 5.
TEST_F(DragBandTest, OnlyPressesInTheBandOverTheLobbyOfANormalWindowDrag) {
  struct Case {
    const char* what;
    int press_y;  // below the main window's top
    bool on_lobby;
    bool maximised;
    bool moves;
  };
  const Case cases[] = {
      {"in the band", 10, true, false, true},     {"on the band's last row", 75, true, false, true},
      {"below the band", 76, true, false, false}, {"over another window", 10, false, false, false},
      {"maximised", 10, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShowWindow(main_.hwnd(), c.maximised ? SW_MAXIMIZE : SW_SHOWNORMAL);
    // The cursor is at the same spot either way; only the window receiving the message differs. A
    // hook that judged by position alone would fail the row for another window.
    const HWND target = c.on_lobby ? render_.hwnd() : other_.hwnd();
    // Measured after ShowWindow(), which changes the rectangle when the window is maximised or
    // restored.
    const RECT before = WindowRect(main_.hwnd());
    Mouse(target, WM_LBUTTONDOWN, before.left + 200, before.top + c.press_y);
    Mouse(target, WM_MOUSEMOVE, before.left + 215, before.top + c.press_y + 5);
    Mouse(target, WM_LBUTTONUP, before.left + 215, before.top + c.press_y + 5);
    const RECT after = WindowRect(main_.hwnd());
    EXPECT_EQ(after.left - before.left, c.moves ? 15 : 0);
    EXPECT_EQ(after.top - before.top, c.moves ? 5 : 0);

    // Released: moving on moves nothing.
    Mouse(target, WM_MOUSEMOVE, before.left + 300, before.top + 300);
    // The cursor moved a good deal further after the release. A drag still held would have taken
    // the window along.
    EXPECT_EQ(WindowRect(main_.hwnd()).left, after.left);
  }
}

TEST_F(DragBandTest, AnotherLoadStartReplacesTheHookInsteadOfAddingOne) {
  // SetUp() has installed the hook once already. If both stayed active, the drag of 10 pixels
  // below could be applied twice.
  ASSERT_TRUE(LobbyDragHook::Install(render_.hwnd(), main_.hwnd()));
  const RECT before = WindowRect(main_.hwnd());
  Mouse(render_.hwnd(), WM_LBUTTONDOWN, before.left + 100, before.top + 10);
  Mouse(render_.hwnd(), WM_MOUSEMOVE, before.left + 110, before.top + 10);
  Mouse(render_.hwnd(), WM_LBUTTONUP, before.left + 110, before.top + 10);
  EXPECT_EQ(WindowRect(main_.hwnd()).left - before.left, 10);
  // One removal has to be enough after two installs.
  LobbyDragHook::Remove();
  EXPECT_FALSE(LobbyDragHook::IsInstalled());
  Mouse(render_.hwnd(), WM_LBUTTONDOWN, before.left + 100, before.top + 10);
  Mouse(render_.hwnd(), WM_MOUSEMOVE, before.left + 130, before.top + 10);
  // The cursor travelled another 30 pixels with the button down, but the window is still where the
  // first drag left it.
  EXPECT_EQ(WindowRect(main_.hwnd()).left - before.left, 10) << "no stale hook is left behind";
}

}  // namespace
}  // namespace kelvo::browser_test
