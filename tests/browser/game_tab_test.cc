// The game tab control, its host window and the tab-event router, over the engine double.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/skin/paint_manager_ui.h"
#include "platform/skin/tab_layout_ui.h"
#include "src/browser/browser_event_router.h"
#include "src/browser/cef_temp_wnd.h"
#include "src/browser/window_messages.h"
#include "src/browser/zurerudavu_ui.h"
#include "src/data/data_directory.h"
#include "tests/browser/browser_test_env.h"

namespace kelvo::browser_test {
namespace {

namespace fs = std::filesystem;

// A window's tab set as the router sees it: a recording window and a tab layout in it.
class TestTabSet : public CTabSetTarget {
 public:
  // The window is shown because IsWindowVisible on a child is true only while its ancestors are
  // visible too. The layout goes to the manager through release(), and pages_ stays as a plain
  // pointer for the tests.
  explicit TestTabSet(int account_id) : account_id_(account_id) {
    ShowWindow(window_.hwnd(), SW_SHOWNORMAL);
    manager_.Init(window_.hwnd());
    auto pages = std::make_unique<CTabLayoutUI>();
    pages_ = pages.get();
    manager_.AttachDialog(pages.release());
    manager_.UpdateLayout(RECT{0, 0, 800, 600});
  }
  // The router is a singleton that remembers sets by pointer, so a set has to leave before it
  // dies. Some tests never made their set current, or removed it already, so the router has to
  // accept a set it does not hold.
  ~TestTabSet() override { CBrowserEventRouter::Get().RemoveTabSet(this); }

  HWND GetOwnerWindow() const override { return window_.hwnd(); }
  int GetCurrentAccountId() const override { return account_id_; }
  CTabLayoutUI* GetTabPages() const override { return pages_; }

  // Inserts a page as the tab set does; answers it and the browser the engine was asked for.
  CZURErudavuUI* AddPage(int account_id, bool shared, bool fallback) {
    // When this returns, the engine has been asked for the page's browser, which tests fetch with
    // Last(), but that browser is not announced yet; Create does that. Once Add has run the page
    // belongs to the layout, so the returned pointer is of no use after the page is removed.
    auto* page = new CZURErudavuUI(account_id, shared, fallback);
    page->SetUrl(u"https://game.example/");
    pages_->Add(page);
    return page;
  }

  RecordingWindow window_;
  CPaintManagerUI manager_;
  CTabLayoutUI* pages_ = nullptr;
  int account_id_;
};

// Splits a tab's start in two: AddPage makes the request, and Create plays the engine's later
// answer. Tests can thus look at a tab whose browser does not exist yet.
class GameTabTest : public BrowserTest {
 protected:
  // An empty name gives the root of the cache folders, which the storage test uses to remove them
  // together.
  static std::string CacheFolder(const std::string& name) {
    return GetDataDirectory() + "/cacheData/" + name;
  }
  // Leaves a file behind as a marker: whether it is still there later tells if the folder was
  // emptied.
  static void Touch(const std::string& folder) {
    fs::create_directories(folder);
    std::ofstream(folder + "/cookies.db") << "old";
  }
  // The browser exists: a view window in the tab's window, announced to the client.
  static void Create(CZURErudavuUI& page, FakeBrowser& browser) {
    // The view is a child of the page's host window, so the page has to be in a tab set first. The
    // window is stored in the browser before AfterCreated, so the client can already find it
    // during that call.
    browser.window = CreateWindowExW(0, u"KelvoBrowserTestWindow", u"", WS_CHILD | WS_VISIBLE, 0, 0,
                                     10, 10, page.GetHostHwnd(), nullptr, nullptr, nullptr);
    FakeEngine::Get().AfterCreated(browser);
    Pump();
  }
  RecordingWindow class_registrar_;  // registers the view windows' class
};

TEST_F(GameTabTest, StorageFolderByKindOfTabEmptiedBeforeTheBrowser) {
  struct Case {
    const char* name;
    int account;
    bool shared, fallback;
    bool account_folder_has_files;
    std::string expected;
  };
  // The shared flag wins over the account's own folder, even when that has files. The fallback
  // flag keeps the account folder only if there are files in it: account 3 has some and gets "3",
  // account 4 has none and gets "interface".
  const Case cases[] = {
      {"no account uses the folder -1", -1, false, false, false, "-1"},
      {"first tab uses the shared folder", 3, true, false, true, "interface"},
      {"account tab uses its folder", 3, false, false, false, "3"},
      {"popup of an account with files keeps the account folder", 3, false, true, true, "3"},
      {"popup of an empty account folder uses the shared one", 4, false, true, false, "interface"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the previous row's browser, because a folder that a live browser still uses would be
    // shared and not emptied.
    FakeEngine::Get().Reset();
    if (c.account_folder_has_files)
      Touch(CacheFolder(std::to_string(c.account)));
    // The marker is written before the page is added, as the folder is chosen and emptied when the
    // page asks for its browser. In the fourth row the same file first keeps the popup on folder
    // "3" and is then deleted.
    Touch(CacheFolder(c.expected));
    TestTabSet set(c.account);
    set.AddPage(c.account, c.shared, c.fallback);
    FakeBrowser* browser = FakeEngine::Get().Last();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->storage, CacheFolder(c.expected));
    // The folder has to exist while its file is gone: emptied, not removed.
    EXPECT_TRUE(fs::is_directory(CacheFolder(c.expected)));
    EXPECT_FALSE(fs::exists(CacheFolder(c.expected) + "/cookies.db"));
    EXPECT_EQ(browser->window_info.style, 0x56010000U);
    EXPECT_EQ(browser->url, "https://game.example/");
    // Clears the whole cache root, so that files from one row cannot affect the fallback choice in
    // the next.
    fs::remove_all(CacheFolder(""));
  }
}

TEST_F(GameTabTest, ATabOnAFolderInUseSharesItsLiveStorageAndClearsNothing) {
  TestTabSet set(5);
  CZURErudavuUI* first = set.AddPage(5, false, false);
  Create(*first, *FakeEngine::Get().Last());
  // Written after the first browser was created; any earlier, the first tab's own emptying would
  // have removed it.
  Touch(CacheFolder("5"));  // the first tab's login
  set.AddPage(5, false, false);
  ASSERT_EQ(FakeEngine::Get().browsers.size(), 2U);
  // The second tab has to find the folder in use and leave it alone, both through the engine's
  // clearing and on disk, or the first tab would lose its login.
  EXPECT_TRUE(FakeEngine::Get().cleared_paths.empty());
  EXPECT_TRUE(fs::exists(CacheFolder("5") + "/cookies.db"));
  EXPECT_EQ(FakeEngine::Get().browsers[1]->storage, CacheFolder("5"));
}

TEST_F(GameTabTest, WindowAndBrowserGeometry) {
  TestTabSet set(-1);
  CZURErudavuUI* page = set.AddPage(-1, false, false);
  Create(*page, *FakeEngine::Get().Last());
  page->SetPos(RECT{10, 20, 810, 620});
  RECT host{}, view{};
  GetWindowRect(page->GetHostHwnd(), &host);
  // GetWindowRect answers in screen coordinates, while SetPos takes positions inside the set's
  // window, so the client area's origin is subtracted.
  POINT origin{0, 0};
  ClientToScreen(set.window_.hwnd(), &origin);
  // The area is 800 by 600 at (10, 20). The host gives up one pixel on the left, right and bottom
  // and none at the top: left 10 + 1 = 11, width 800 - 2 = 798, height 600 - 1 = 599.
  EXPECT_EQ(host.left - origin.x, 11);
  EXPECT_EQ(host.top - origin.y, 20);
  EXPECT_EQ(host.right - host.left, 798);
  EXPECT_EQ(host.bottom - host.top, 599);
  GetWindowRect(FakeEngine::Get().Last()->window, &view);
  EXPECT_EQ(view.left, host.left);
  EXPECT_EQ(view.top, host.top);
  // The view keeps the full 800 by 600 from the host's corner, so the host cuts off its last two
  // columns and its last row.
  EXPECT_EQ(view.right - view.left, 800);
  EXPECT_EQ(view.bottom - view.top, 600);
}

TEST_F(GameTabTest, EventsGoToTheCurrentSetsWindowWithItsAccountId) {
  TestTabSet tabs(7);
  TestTabSet current(9);
  CBrowserEventRouter::Get().SetCurrentTabSet(&tabs);
  // Sets the second window as current although the page is added to the first, so the test can
  // tell the page's own window from the current one.
  CBrowserEventRouter::Get().SetCurrentTabSet(&current);
  CZURErudavuUI* page = tabs.AddPage(7, false, false);
  FakeBrowser& browser = *FakeEngine::Get().Last();
  Create(*page, browser);
  FakeEngine::Get().Title(browser, "T");
  FakeEngine::Get().Address(browser, "https://game.example/x");
  FakeEngine::Get().LoadStart(browser);
  FakeEngine::Get().LoadEnd(browser);
  FakeEngine::Get().Popup(browser, "https://game.example/pop");
  FakeEngine::Get().Download(browser, "https://game.example/f.zip", "f.zip");
  Pump();
  const WPARAM id = static_cast<WPARAM>(browser.GetIdentifier());
  // The creation message carries the current set's account, 9, and not the page's 7. The address
  // change and the load start were raised too but are not passed on, and the pending count below
  // shows that the address text was still released.
  const std::vector<Received> expected{
      {WM_TAB_CREATED, id, 9, u""},  {WM_TAB_TITLE, id, 0, u"T"},
      {WM_TAB_LOADEND, id, 0, u""},  {WM_TAB_POPUP, id, 0, u"https://game.example/pop"},
      {WM_TAB_DOWNLOAD, id, 0, u""},
  };
  EXPECT_EQ(current.window_.received, expected);
  EXPECT_TRUE(tabs.window_.received.empty());
  EXPECT_EQ(PendingMessageTexts(), 0);
}

// Follows the router's history: main, a, b. Removing a leaves b current. Making a current again
// and then removing it goes back to b, and removing b goes back to main.
TEST_F(GameTabTest, CurrentSetFallsBackToTheMostRecentSetStillOpen) {
  auto main = std::make_unique<TestTabSet>(-1);
  auto a = std::make_unique<TestTabSet>(1);
  auto b = std::make_unique<TestTabSet>(2);
  CBrowserEventRouter& router = CBrowserEventRouter::Get();
  router.SetCurrentTabSet(main.get());
  router.SetCurrentTabSet(a.get());
  router.SetCurrentTabSet(b.get());
  router.RemoveTabSet(a.get());  // an earlier window closes: the current one stays
  EXPECT_EQ(router.CurrentTabSet(), b.get());
  router.SetCurrentTabSet(a.get());
  router.RemoveTabSet(a.get());  // the current window closes: the one before it takes over
  EXPECT_EQ(router.CurrentTabSet(), b.get());
  router.RemoveTabSet(b.get());
  EXPECT_EQ(router.CurrentTabSet(), main.get());
}

TEST_F(GameTabTest, ClosedBrowserRemovesItsPageFromTheCurrentSetOnly) {
  TestTabSet set(-1);
  CBrowserEventRouter::Get().SetCurrentTabSet(&set);
  CZURErudavuUI* page = set.AddPage(-1, false, false);
  // Taken before the second page is added, since Last() would then answer that page's browser.
  FakeBrowser& browser = *FakeEngine::Get().Last();
  Create(*page, browser);
  set.AddPage(-1, false, false);
  ASSERT_EQ(set.pages_->GetCount(), 2);
  // The page leaves the layout while the messages are pumped, so the page pointer must not be used
  // after this.
  FakeEngine::Get().FinishClose(browser);
  Pump();
  EXPECT_EQ(set.pages_->GetCount(), 1);
}

TEST_F(GameTabTest, NothingIsForwardedOnceTheTabWindowWasClosed) {
  TestTabSet set(-1);
  CBrowserEventRouter::Get().SetCurrentTabSet(&set);
  CZURErudavuUI* page = set.AddPage(-1, false, false);
  FakeBrowser& browser = *FakeEngine::Get().Last();
  Create(*page, browser);
  set.window_.received.clear();
  // SendMessageW returns only after the window has handled WM_CLOSE, so the events below certainly
  // come after the close.
  SendMessageW(page->GetHostHwnd(), WM_CLOSE, 0, 0);
  FakeEngine::Get().Title(browser, "late");
  FakeEngine::Get().LoadEnd(browser);
  Pump();
  EXPECT_TRUE(set.window_.received.empty());
  // An event that is dropped still has to release its text; the late title would otherwise stay
  // pending.
  EXPECT_EQ(PendingMessageTexts(), 0);
}

TEST_F(GameTabTest, ShutDownMovesTheViewToAHiddenParentAndClosesOnce) {
  TestTabSet set(-1);
  CZURErudavuUI* waiting = set.AddPage(-1, false, false);
  // The browser was requested but not announced, so there is nothing to close, and the call has to
  // return without a close request.
  waiting->ShutDownBrowser();  // no browser yet: nothing
  EXPECT_FALSE(FakeEngine::Get().Last()->close_requested);

  CZURErudavuUI* page = set.AddPage(-1, false, false);
  FakeBrowser& browser = *FakeEngine::Get().Last();
  Create(*page, browser);
  page->ShutDownBrowser();
  // The view is moved out of the tab's window, so it no longer depends on that window while the
  // browser closes. It is invisible because its new parent is hidden.
  EXPECT_EQ(GetParent(browser.window), CCEFTempWnd::HiddenParent());
  EXPECT_FALSE(IsWindowVisible(browser.window));
  EXPECT_TRUE(browser.close_requested);
  // An unforced close lets the page's own unload handling run first.
  EXPECT_FALSE(browser.close_forced);
}

// SetClockForTesting takes a plain function, so the time it reports has to be a global. A test
// sets it before the first event that depends on time.
CZURErudavuUI::Clock::time_point fake_now;
CZURErudavuUI::Clock::time_point FakeNow() {
  return fake_now;
}

TEST_F(GameTabTest, AnEndedWebProcessReloadsTwiceAMinuteThenWaitsForTheUser) {
  using std::chrono::seconds;
  TestTabSet set(4);
  CZURErudavuUI* page = set.AddPage(4, false, false);
  page->SetClockForTesting(&FakeNow);
  FakeBrowser& browser = *FakeEngine::Get().Last();
  Create(*page, browser);
  const std::string storage = browser.storage;
  fake_now = CZURErudavuUI::Clock::time_point{} + std::chrono::hours(1);

  // The first end, at 0 seconds, reloads by itself. The host window is hidden meanwhile so that
  // the notice can be seen, and the load end brings the page back.
  FakeEngine::Get().RendererGone(browser, TS_PROCESS_WAS_KILLED);
  Pump();
  EXPECT_EQ(browser.reloads, 1);
  EXPECT_EQ(page->GetNotice(), CDuiString(u"游戏页面意外停止，正在重新载入…"));
  EXPECT_FALSE(IsWindowVisible(page->GetHostHwnd()));
  FakeEngine::Get().LoadEnd(browser);
  Pump();
  EXPECT_TRUE(page->GetNotice().IsEmpty());
  EXPECT_TRUE(IsWindowVisible(page->GetHostHwnd()));

  fake_now += seconds(20);
  FakeEngine::Get().RendererGone(browser);
  Pump();
  fake_now += seconds(20);
  // The ends come at 0, 20 and 40 seconds. The first two reload; the third falls within the same
  // minute, so the count stays at 2 and the notice asks the user to refresh.
  FakeEngine::Get().RendererGone(browser);  // the third end within a minute
  Pump();
  EXPECT_EQ(browser.reloads, 2);
  EXPECT_EQ(page->GetNotice(), CDuiString(u"游戏页面多次意外停止，请点击刷新按钮重新载入"));
  FakeEngine::Get().LoadEnd(browser);  // a late load of the earlier reload keeps the notice
  Pump();
  EXPECT_FALSE(page->GetNotice().IsEmpty());

  // Works directly, without a pump: the reload goes out and the notice disappears at once.
  page->Reload();  // the user's refresh
  EXPECT_EQ(browser.reloads, 3);
  EXPECT_TRUE(page->GetNotice().IsEmpty());
  EXPECT_EQ(browser.storage, storage);  // the same browser, the same account storage

  // Ends spread over more than a minute keep coming back by themselves.
  for (int i = 0; i < 4; ++i) {
    // These ends are 40 seconds apart, so no three of them fall within a minute, and each one
    // reloads: 3 + 4 = 7.
    fake_now += seconds(40);
    FakeEngine::Get().RendererGone(browser);
    Pump();
  }
  EXPECT_EQ(browser.reloads, 7);
}
TEST_F(GameTabTest, ANetworkFailureShowsTheNoticeUntilThePageLoadsAndRetriesWithGrowingDelays) {
  TestTabSet set(4);
  CZURErudavuUI* page = set.AddPage(4, false, false);
  FakeBrowser& browser = *FakeEngine::Get().Last();
  Create(*page, browser);
  page->SetAutoLoginState(1);  // logged in before the portal went away

  // The failed address is on the same site as the tab's own, so the tab shows a notice and
  // schedules a retry instead of going back.
  FakeEngine::Get().LoadError(browser, ERR_CONNECTION_REFUSED, "https://game.example/play");
  Pump();
  ASSERT_TRUE(page->recovery().IsShown());
  EXPECT_EQ(page->recovery().notice().failure(), NetworkFailure::kRefused);
  EXPECT_FALSE(IsWindowVisible(page->GetHostHwnd())) << "the notice stands in for the page";
  EXPECT_EQ(page->recovery().pending_delay(), std::chrono::milliseconds(2000));
  EXPECT_EQ(browser.go_backs, 0);

  // The timer's try loads the failed address; each failure waits longer.
  browser.url = "https://game.example/elsewhere";
  // Sends the timer message by hand, so the test does not wait out the two seconds.
  SendMessageW(page->GetHostHwnd(), WM_TIMER, kNetworkRetryTimerId, 0);
  EXPECT_EQ(browser.url, "https://game.example/play");
  // No delay is pending while a try is under way; the next is set only when that try fails, and it
  // is twice as long.
  EXPECT_EQ(page->recovery().pending_delay(), std::chrono::milliseconds(0));
  FakeEngine::Get().LoadError(browser, ERR_TIMED_OUT, "https://game.example/play");
  Pump();
  EXPECT_EQ(page->recovery().pending_delay(), std::chrono::milliseconds(4000));
  EXPECT_EQ(page->recovery().notice().failure(), NetworkFailure::kTimedOut);

  // The network is back: tried at once.
  browser.url.clear();
  SendMessageW(page->GetHostHwnd(), WM_NETWORK_BACK, 0, 0);
  EXPECT_EQ(browser.url, "https://game.example/play");

  FakeEngine::Get().LoadEnd(browser);
  Pump();
  EXPECT_FALSE(page->recovery().IsShown());
  EXPECT_TRUE(IsWindowVisible(page->GetHostHwnd()));
  // The state was 1 before the failure. It is set back to -1 because the page returned after a
  // failure; the ordinary load at the end leaves it at 1.
  EXPECT_EQ(page->GetAutoLoginState(), -1)
      << "the account logs in again on the page that came back";

  // Nothing is pending once the page shows: a late timer or network change loads nothing.
  browser.url = "https://game.example/now";
  SendMessageW(page->GetHostHwnd(), WM_TIMER, kNetworkRetryTimerId, 0);
  SendMessageW(page->GetHostHwnd(), WM_NETWORK_BACK, 0, 0);
  EXPECT_EQ(browser.url, "https://game.example/now");
  page->SetAutoLoginState(1);
  FakeEngine::Get().LoadEnd(browser);
  Pump();
  EXPECT_EQ(page->GetAutoLoginState(), 1) << "an ordinary load does not log in again";
}

TEST_F(GameTabTest, APageThatClosesItselfAsksForItsTabToCloseOnce) {
  TestTabSet set(4);
  // The page's account, 7, differs from the set's, 4, so the number in the message shows which one
  // was used. The set is never made current, so the request reaches the page's own window without
  // the router's choice.
  CZURErudavuUI* page = set.AddPage(7, false, false);
  FakeBrowser& browser = *FakeEngine::Get().Last();
  Create(*page, browser);
  const WPARAM id = static_cast<WPARAM>(browser.GetIdentifier());
  set.window_.received.clear();

  // The developer tools' browser closing is not the page closing.
  CefWindowInfo info;
  ASSERT_TRUE(ZurErudavuHost::CreateBrowser(info, page->GetClientHandler().get(),
                                            "devtools://inspector", CefBrowserSettings(), nullptr));
  // This browser shares the page's client, so DoClose has to compare the browser it is given
  // before it asks for the tab to close.
  FakeBrowser& tools = *FakeEngine::Get().Last();
  page->GetClientHandler()->DoClose(&tools);
  Pump();
  EXPECT_TRUE(set.window_.received.empty());

  page->GetClientHandler()->DoClose(&browser);  // window.close()
  // The second call checks that the request is remembered; one message is expected, not two.
  page->GetClientHandler()->DoClose(&browser);
  Pump();
  EXPECT_EQ(set.window_.received, (std::vector<Received>{{WM_TAB_CLOSE_CLICKED, id, 7, u""}}));
}

TEST_F(GameTabTest, ATabTheWindowClosesDoesNotAskAgain) {
  TestTabSet set(4);
  CZURErudavuUI* page = set.AddPage(7, false, false);
  FakeBrowser& browser = *FakeEngine::Get().Last();
  Create(*page, browser);
  set.window_.received.clear();
  // The window starts this close itself, so the end of the browser must not be reported as the
  // page asking to close.
  page->ShutDownBrowser();
  FakeEngine::Get().FinishClose(browser);
  Pump();
  for (const Received& r : set.window_.received)
    EXPECT_NE(r.message, WM_TAB_CLOSE_CLICKED);
}

TEST(RetryBackoffTest, DoublesFromTwoSecondsUpToAMinuteAndStartsOverWhenReset) {
  RetryBackoff backoff;
  // Each delay is twice the last until 32000 would become 64000, which is cut to 60000 and stays
  // there. After Reset the row starts at 2000 again.
  const int expected[] = {2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000};
  for (int ms : expected)
    EXPECT_EQ(backoff.Next(), std::chrono::milliseconds(ms));
  backoff.Reset();
  EXPECT_EQ(backoff.Next(), std::chrono::milliseconds(2000));
}

TEST(NetworkNoticeTest, ButtonsAndTheMoveBandAreWhereTheyArePainted) {
  // The centre is at x = 550. The lobby's two buttons are tried 67 pixels to either side, at 483
  // and 617, with a gap between them at 550, while the tab has one button in the middle and a
  // little higher.
  const RECT area{0, 0, 1100, 750};
  CNetworkNotice lobby(true);
  CNetworkNotice tab(false);
  // A point that hits the retry button once the notice is shown, as the first row confirms, has to
  // hit nothing before Show.
  EXPECT_EQ(lobby.ButtonAt(area, POINT{483, 443}), CNetworkNotice::Button::kNone)
      << "nothing while no notice shows";
  lobby.Show(NetworkFailure::kRefused);
  tab.Show(NetworkFailure::kRefused);
  struct Case {
    POINT pt;
    CNetworkNotice::Button lobby, tab;
    bool band;
  };
  // The last two rows test the lower edge of the move band: y = 20 is inside and y = 40 is not.
  // The column applies to the lobby notice alone.
  const Case cases[] = {
      {{483, 443}, CNetworkNotice::Button::kRetry, CNetworkNotice::Button::kNone, false},
      {{617, 443}, CNetworkNotice::Button::kExit, CNetworkNotice::Button::kNone, false},
      {{550, 443}, CNetworkNotice::Button::kNone, CNetworkNotice::Button::kNone, false},
      {{550, 420}, CNetworkNotice::Button::kNone, CNetworkNotice::Button::kRetry, false},
      {{300, 20}, CNetworkNotice::Button::kNone, CNetworkNotice::Button::kNone, true},
      {{300, 40}, CNetworkNotice::Button::kNone, CNetworkNotice::Button::kNone, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pt.x << "," << c.pt.y);
    EXPECT_EQ(lobby.ButtonAt(area, c.pt), c.lobby);
    EXPECT_EQ(tab.ButtonAt(area, c.pt), c.tab);
    EXPECT_EQ(lobby.InMoveBand(area, c.pt), c.band);
    EXPECT_FALSE(tab.InMoveBand(area, c.pt)) << "a game tab moves nothing";
  }
}

}  // namespace
}  // namespace kelvo::browser_test
