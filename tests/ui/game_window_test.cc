// Game windows over the engine double: tabs, their buttons and captions, popups, downloads and
// closing, the tab events of several windows, the sidebar and the account file, full screen, mute.
#include <algorithm>
#include <filesystem>

#include "platform/skin/option_ui.h"
#include "src/browser/cef_single_browser_ui.h"
#include "src/data/data_directory.h"
#include "src/data/trumpet_store.h"
#include "tests/ui/game_test_env.h"

namespace kelvo::ui_test {
namespace {

namespace fs = std::filesystem;

// Reads the ids back through the store in the order the list is kept, so a comparison checks order
// as well as membership.
std::vector<int> StoredIds() {
  std::vector<int> ids;
  for (const TrumpetAccount& entry : TrumpetStore::ListTrumpets())
    ids.push_back(entry.id);
  return ids;
}

// No account list is written beforehand, so Open waits until the window's own first list has
// landed before the sidebar and the ids are compared. The initial id -1 selects none of the five
// items: the caption below is the bare page title, with no nickname in front.
TEST_F(GameWindowTest, OpensMaximisedWithTheSeededSidebarAndAFirstTabOnTheSharedStorage) {
  TestGameWnd& window = Open(-1);
  EXPECT_TRUE(IsZoomed(window.GetHWND()));
  EXPECT_FALSE(window.Find(u"maxbtn")->IsVisible());
  EXPECT_TRUE(window.Find(u"restorebtn")->IsVisible());
  EXPECT_EQ(StoredIds(), (std::vector<int>{1, 2, 3, 4, 5}));
  auto* list = dynamic_cast<CContainerUI*>(window.Find(u"trumpet_list"));
  ASSERT_EQ(list->GetCount(), 5);
  EXPECT_EQ(list->GetItemAt(2)->GetName(), CDuiString(u"3"));
  EXPECT_EQ(CBrowserEventRouter::Get().CurrentTabSet(), &window.GetTabSet());

  // Creating the window already asks the engine for one browser; the double keeps that request
  // until the test announces it.
  ASSERT_EQ(FakeEngine::Get().browsers.size(), 1U);
  FakeBrowser& first = *FakeEngine::Get().Last();
  EXPECT_EQ(first.url, "https://game.example/start");
  EXPECT_EQ(first.storage, GetDataDirectory() + "/cacheData/interface");
  EXPECT_EQ(window.GetTabSet().GetTabButtonCount(), 0);  // no button before the browser exists
  // The announcement has to come before the title: it is what adds the tab button, and the title
  // then becomes that button's caption.
  Announce(first);
  FakeEngine::Get().Title(first, "Game");
  Pump();
  EXPECT_EQ(Captions(window), std::vector<std::u16string>{u"Game"});
  EXPECT_TRUE(window.GetTabSet().GetTabOption(0)->IsSelected());
  // The caption, and what the tab costs (its page's process is not known to the double).
  EXPECT_EQ(window.GetTabSet().GetTabOption(0)->GetToolTip(),
            CDuiString(u"Game\n内存 -- · CPU --"));
  // The new-tab button stays right after the last tab button.
  auto* strip = dynamic_cast<CContainerUI*>(window.Find(u"HLayout_TitleBar_Tab"));
  // With one tab, item 0 of the strip belongs to that tab and item 1 must be the new-tab button.
  EXPECT_EQ(strip->GetItemAt(1), window.Find(u"Btn_NewLabel"));
}

// The list is seeded before Open so that account 2 exists when the window looks for its initial
// item. The first tab then belongs to account 2, as the opened item and the nickname in the
// caption show, yet it still uses the shared "interface" folder and not a folder named after the
// id.
TEST_F(GameWindowTest, TheInitialAccountsItemOpensTheFirstTabAndAnAccountTabCarriesTheNickname) {
  TrumpetStore::SeedTrumpetList();
  TestGameWnd& window = Open(2);
  auto* item = dynamic_cast<CTrumpetCtrl*>(window.Find(u"2"));
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->IsOpened());
  FakeBrowser& first = *FakeEngine::Get().Last();
  EXPECT_EQ(first.storage, GetDataDirectory() + "/cacheData/interface");  // the first tab
  Announce(first);
  FakeEngine::Get().Title(first, "T");
  Pump();
  EXPECT_EQ(Captions(window), std::vector<std::u16string>{u"小号2 | T"});
  EXPECT_EQ(window.GetTabSet().GetTabOption(0)->GetToolTip(),
            CDuiString(u"小号2 | T\n内存 -- · CPU --"));
}

TEST_F(GameWindowTest, ClosingTheOnlyTabClosesTheWindowAndTheCurrentSetGoesBack) {
  TestGameWnd& window = Open(-1);
  Announce(*FakeEngine::Get().Last());
  // The lookup by name over the whole strip is unambiguous here because one tab is open. The tab
  // has to be announced first, since its button does not exist before that.
  CControlUI* close = dynamic_cast<CContainerUI*>(window.Find(u"HLayout_TitleBar_Tab"))
                          ->FindSubControl(u"CloseTabBtn");
  window.Click(close);
  Pump();
  EXPECT_FALSE(IsWindow(window.GetHWND()));
  EXPECT_TRUE(registry_.GetGameWindows().empty());
  // The test never reports the browser's close as finished, so the window's end is shown not to
  // wait for it: a close request is enough.
  EXPECT_TRUE(FakeEngine::Get().Last()->close_requested);
  // Back to the set the fixture made current in SetUp, before this window registered its own.
  EXPECT_EQ(CBrowserEventRouter::Get().CurrentTabSet(), &main_set_);
}

// The strip holds the first tab, account 1 and account 2 at indexes 0, 1 and 2. Closing index 1
// must move the selection to the last tab, release the account's sidebar item, and delete the
// account's folder once its browser has ended.
TEST_F(GameWindowTest, ClosingOneOfThreeSelectsTheRightmostAndFreesTheAccountsItem) {
  TestGameWnd& window = Open(-1);
  dynamic_cast<CTrumpetCtrl*>(window.Find(u"1"))->ShowOpened(false);
  dynamic_cast<CTrumpetCtrl*>(window.Find(u"2"))->ShowOpened(false);
  AnnounceAll();
  ASSERT_EQ(window.GetTabSet().GetTabButtonCount(), 3);
  // Puts something on disk for account 1, so that the checks below can tell a folder kept for the
  // time being from one already deleted.
  fs::create_directories(GetDataDirectory() + "/cacheData/1/x");
  // Copied before the click, because the option goes away with its tab while the browser id is
  // still needed to find the browser afterwards.
  const TabTag middle = window.GetTabSet().GetTabOption(1)->GetTabTag();
  EXPECT_EQ(middle.account_id, 1);
  // Selecting the first tab makes the later check meaningful: that tab survives the close, so a
  // selection on index 1 afterwards shows that closing moved it to the rightmost tab.
  window.GetTabSet().GetTabOption(0)->Selected(true);

  // Goes through the option's own parent to reach the close button of this very tab; a search by
  // name over the strip would have three tabs to choose from.
  window.Click(
      dynamic_cast<CContainerUI*>(window.GetTabSet().GetTabOption(1)->GetParent())->GetItemAt(1));
  Pump();
  ASSERT_EQ(window.GetTabSet().GetTabButtonCount(), 2);
  // Two tabs remain, so the former index 2, account 2's tab, is now index 1. The page selection
  // and the page count must agree with the buttons.
  EXPECT_TRUE(window.GetTabSet().GetTabOption(1)->IsSelected());
  EXPECT_EQ(window.GetTabSet().GetTabPages()->GetCurSel(), 1);
  EXPECT_EQ(window.GetTabSet().GetTabPages()->GetCount(), 2);
  auto* item = dynamic_cast<CTrumpetCtrl*>(window.Find(u"1"));
  EXPECT_FALSE(item->IsOpened());
  EXPECT_EQ(item->GetBkColor(), CTrumpetCtrl::kClosedColor);
  // The closed tab's browser may still be finishing on the folder: it goes once that is over.
  EXPECT_TRUE(fs::exists(GetDataDirectory() + "/cacheData/1/x"));
  EXPECT_TRUE(FakeEngine::Get().cleared_paths.empty());
  FakeBrowser* closed = nullptr;
  // The tag's browser id is the engine's identifier, and the double still lists the browser after
  // its tab has gone.
  for (const auto& b : FakeEngine::Get().browsers) {
    if (b->GetIdentifier() == middle.browser_id)
      closed = b.get();
  }
  ASSERT_NE(closed, nullptr);
  ASSERT_TRUE(closed->close_requested);
  // Reporting the end of the browser releases the deletion, which takes the whole account folder
  // and not just its contents. The window stays, as two tabs are left.
  FakeEngine::Get().FinishClose(*closed);
  Pump();
  EXPECT_FALSE(fs::exists(GetDataDirectory() + "/cacheData/1"));
  EXPECT_TRUE(IsWindow(window.GetHWND()));
}

TEST_F(GameWindowTest, APopupOpensATabOfTheSameAccountAndLaterTabsOpenItsAddress) {
  TrumpetStore::SeedTrumpetList();
  TestGameWnd& window = Open(-1);
  dynamic_cast<CTrumpetCtrl*>(window.Find(u"3"))->ShowOpened(false);
  AnnounceAll();
  // Index 0 is the window's first tab, index 1 the one just opened for account 3. The popup
  // becomes index 2 and must carry account 3 over from the tab that asked for it.
  FakeBrowser& account_tab = *FakeEngine::Get().browsers[1];
  FakeEngine::Get().Popup(account_tab, "https://game.example/server7");
  Pump();
  ASSERT_EQ(FakeEngine::Get().browsers.size(), 3U);
  FakeBrowser& popup = *FakeEngine::Get().Last();
  EXPECT_EQ(popup.url, "https://game.example/server7");
  Announce(popup);
  EXPECT_EQ(window.GetTabSet().GetTabOption(2)->GetTabTag().account_id, 3);

  // Account 4 is opened after the popup, so its tab starts at the popup's address and no longer at
  // the address the window was opened with.
  dynamic_cast<CTrumpetCtrl*>(window.Find(u"4"))->ShowOpened(false);
  EXPECT_EQ(FakeEngine::Get().Last()->url, "https://game.example/server7");
}

// A second tab is opened so that the window can outlive the closed one; closing a window's only
// tab would close the window as well.
TEST_F(GameWindowTest, ADownloadClosesItsTab) {
  TestGameWnd& window = Open(-1);
  window.OpenNewTab();
  AnnounceAll();
  FakeBrowser& second = *FakeEngine::Get().Last();
  FakeEngine::Get().Download(second, "https://game.example/client.exe", "client.exe");
  Pump();
  EXPECT_EQ(window.GetTabSet().GetTabButtonCount(), 1);
  EXPECT_TRUE(second.close_requested);
  EXPECT_TRUE(IsWindow(window.GetHWND()));
}

TEST_F(GameWindowTest, WithTwoWindowsEventsReachOnlyTheWindowThatHoldsTheTab) {
  TestGameWnd& a = Open(-1, u"https://game.example/a");
  // Each browser is taken straight after its own Open, because Last() moves on as soon as the next
  // window asks for one.
  FakeBrowser& in_a = *FakeEngine::Get().Last();
  TestGameWnd& b = Open(-1, u"https://game.example/b");
  FakeBrowser& in_b = *FakeEngine::Get().Last();
  AnnounceAll();
  FakeEngine::Get().Title(in_a, "Alpha");
  FakeEngine::Get().Title(in_b, "Beta");
  Pump();
  EXPECT_EQ(Captions(a), std::vector<std::u16string>{u"Alpha"});
  EXPECT_EQ(Captions(b), std::vector<std::u16string>{u"Beta"});

  // The current window (b) goes: a's events still arrive, now through a.
  b.Click(u"closebtn");
  Pump();
  EXPECT_FALSE(IsWindow(b.GetHWND()));
  EXPECT_EQ(CBrowserEventRouter::Get().CurrentTabSet(), &a.GetTabSet());
  FakeEngine::Get().Title(in_a, "Again");
  Pump();
  EXPECT_EQ(Captions(a), std::vector<std::u16string>{u"Again"});
  EXPECT_EQ(registry_.GetGameWindows(), std::vector<CGameWndEvent*>{&a});
}

// Browsers are created as 0, 1, 2 but announced as 2, 0, 1. The loop compares ids position by
// position, so it requires pages and buttons to share one order without fixing which order that
// is.
TEST_F(GameWindowTest, PageOrderFollowsButtonOrderWhenBrowsersAnnounceOutOfOrder) {
  TestGameWnd& window = Open(-1);
  window.OpenNewTab();
  window.OpenNewTab();
  auto& browsers = FakeEngine::Get().browsers;
  Announce(*browsers[2]);
  Announce(*browsers[0]);
  Announce(*browsers[1]);
  CTabLayoutUI* pages = window.GetTabSet().GetTabPages();
  for (int i = 0; i < 3; ++i) {
    auto* page = dynamic_cast<CZURErudavuUI*>(pages->GetItemAt(i));
    EXPECT_EQ(page->GetBrowserId(), window.GetTabSet().GetTabOption(i)->GetTabTag().browser_id);
  }
  // Starts from the last of three tabs, so that the next-tab switch has to wrap from index 2 to
  // index 0, for the button and its page alike.
  window.GetTabSet().GetTabOption(2)->Selected(true);
  window.SwitchToNextTab();
  EXPECT_TRUE(window.GetTabSet().GetTabOption(0)->IsSelected());
  EXPECT_EQ(pages->GetCurSel(), 0);
}

TEST_F(GameWindowTest, SidebarAddMoveAndDeleteReachTheAccountFile) {
  TestGameWnd& window = Open(-1);
  auto* list = dynamic_cast<CContainerUI*>(window.Find(u"trumpet_list"));
  // Items 1 and 3 opened, 2 not: the add button makes a new account and opens it.
  dynamic_cast<CTrumpetCtrl*>(window.Find(u"1"))->ShowOpened(false);
  // Account 2 is now the one unopened item, with opened items after it. The add button does not
  // fill that gap: it creates account 6, opens it and leaves 2 closed.
  for (const char16_t* id : {u"3", u"4", u"5"})
    dynamic_cast<CTrumpetCtrl*>(window.Find(id))->ShowOpened(false);
  window.Click(u"add_trumpet_account");
  EXPECT_EQ(StoredIds(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  ASSERT_EQ(list->GetCount(), 6);
  EXPECT_TRUE(dynamic_cast<CTrumpetCtrl*>(list->GetItemAt(5))->IsOpened());
  EXPECT_FALSE(dynamic_cast<CTrumpetCtrl*>(window.Find(u"2"))->IsOpened());

  // The order goes from 1, 2, 3, 4, 5, 6 to 1, 3, 2, 4, 5, 6. The next two moves hit the ends of
  // the list and change nothing, and the last one swaps 1 with 3, giving 3, 1, 2, 4, 5, 6.
  window.MoveTrumpetUp(3);
  EXPECT_EQ(StoredIds(), (std::vector<int>{1, 3, 2, 4, 5, 6}));
  EXPECT_EQ(list->GetItemAt(1)->GetName(), CDuiString(u"3"));
  window.MoveTrumpetUp(1);    // the first stays
  window.MoveTrumpetDown(6);  // the last stays
  window.MoveTrumpetDown(1);
  EXPECT_EQ(StoredIds(), (std::vector<int>{3, 1, 2, 4, 5, 6}));

  // Removing an account leaves the order and ids of the others alone: 2 drops out of the file and
  // the sidebar, and nothing is renumbered.
  dynamic_cast<CTrumpetCtrl*>(window.Find(u"2"))->DeleteTrumpet();
  Pump();
  EXPECT_EQ(StoredIds(), (std::vector<int>{3, 1, 4, 5, 6}));
  EXPECT_EQ(window.Find(u"2"), nullptr);
  EXPECT_EQ(list->GetCount(), 5);
}

TEST_F(GameWindowTest, FullScreenComesBackToTheStateItWasEnteredFrom) {
  TestGameWnd& window = Open(-1);
  const HWND hwnd = window.GetHWND();
  // Taken while the window is maximised, so that the comparison after leaving full screen covers
  // the complete style and not just the zoomed state.
  const LONG maximised_style = GetWindowLongW(hwnd, GWL_STYLE);
  window.Click(u"full_screen_btn");
  EXPECT_TRUE(window.IsFullScreen());
  RECT rc{};
  GetWindowRect(hwnd, &rc);
  EXPECT_EQ(rc.right - rc.left, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(rc.bottom - rc.top, GetSystemMetrics(SM_CYSCREEN));
  EXPECT_FALSE(window.Find(u"title_layout")->IsVisible());
  EXPECT_FALSE(window.Find(u"trumpet_navigation")->IsVisible());
  window.Click(u"full_screen_btn");
  EXPECT_FALSE(window.IsFullScreen());
  EXPECT_TRUE(IsZoomed(hwnd));
  EXPECT_EQ(GetWindowLongW(hwnd, GWL_STYLE), maximised_style);
  EXPECT_TRUE(window.Find(u"title_layout")->IsVisible());
  EXPECT_TRUE(window.Find(u"trumpet_navigation")->IsVisible());

  // From a normal window, with the sidebar hidden by the user: both come back as they were.
  window.Click(u"restorebtn");
  window.Click(u"hide_trumpet_list_btn");
  RECT normal{};
  // Measured after the restore and after the sidebar is hidden, since this is the exact state that
  // entering and leaving full screen has to bring back.
  GetWindowRect(hwnd, &normal);
  EXPECT_FALSE(IsZoomed(hwnd));
  window.Click(u"full_screen_btn");
  window.Click(u"full_screen_btn");
  GetWindowRect(hwnd, &rc);
  EXPECT_TRUE(EqualRect(&rc, &normal));
  EXPECT_FALSE(IsZoomed(hwnd));
  // Leaving full screen must not simply show everything again: the sidebar was hidden on entry, so
  // it stays hidden, and a normal window shows the maximise button.
  EXPECT_FALSE(window.Find(u"trumpet_navigation")->IsVisible());
  EXPECT_TRUE(window.Find(u"maxbtn")->IsVisible());
}

TEST_F(GameWindowTest, AMaximisedWindowOfTheScreensSizeIsNotTakenForFullScreen) {
  TestGameWnd& window = Open(-1);
  const HWND hwnd = window.GetHWND();
  // As on a screen whose work area is the whole screen.
  SetWindowPos(hwnd, nullptr, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
               SWP_NOZORDER);
  window.ToggleFullScreen();
  EXPECT_TRUE(window.IsFullScreen());  // it enters full screen instead of "restoring" zeros
  // Leaving must put back a placement saved on entry, so the size and the style are checked to be
  // real values and not zero.
  window.ToggleFullScreen();
  RECT rc{};
  GetWindowRect(hwnd, &rc);
  EXPECT_GT(rc.right - rc.left, 0);
  EXPECT_NE(GetWindowLongW(hwnd, GWL_STYLE), 0);
}

TEST_F(GameWindowTest, MuteSilencesTheProcessAndTheNextClickUnmutes) {
  TestGameWnd& window = Open(-1);
  auto* mute = dynamic_cast<COptionUI*>(window.Find(u"mute_opt"));
  // A selected option means sound on; the fixture's SetUp unmutes the process, so this is the
  // expected start. Click only delivers the notification, which is why the test flips the option
  // itself. A click while selected mutes, a click while unselected unmutes.
  ASSERT_TRUE(mute->IsSelected());
  window.Click(mute);
  mute->Selected(false);  // the option flips after its click
  EXPECT_TRUE(kelvo::win::ProcessAudioSession::GetMute());
  window.Click(mute);
  EXPECT_FALSE(kelvo::win::ProcessAudioSession::GetMute());
}

TEST_F(GameWindowTest, EveryGameWindowsMuteOptionShowsTheOneSoundSwitch) {
  TestGameWnd& a = Open(-1);
  auto* mute_a = dynamic_cast<COptionUI*>(a.Find(u"mute_opt"));
  a.Click(mute_a);
  mute_a->Selected(false);  // the option flips after its click
  // Lets queued work run before the check, so that an update following the click would show if it
  // turned the clicked option back.
  Pump();
  EXPECT_FALSE(mute_a->IsSelected()) << "the clicked option keeps its new look";

  // A window opened while muted shows muted, and a click there unmutes (and shows in a).
  TestGameWnd& b = Open(-1);
  auto* mute_b = dynamic_cast<COptionUI*>(b.Find(u"mute_opt"));
  EXPECT_FALSE(mute_b->IsSelected());
  b.Click(mute_b);
  mute_b->Selected(true);
  Pump();
  EXPECT_FALSE(kelvo::win::ProcessAudioSession::GetMute());
  // Nothing in the test touches a's option after b is opened, so its change can come only from the
  // window following the shared switch.
  EXPECT_TRUE(mute_a->IsSelected());
  EXPECT_TRUE(mute_b->IsSelected());
}

TEST_F(GameWindowTest, BossButtonShowsTheBindingAndTheCleanUpConfirms) {
  TestGameWnd& window = Open(-1);
  // A result of 0 means the text begins with this prefix; the binding shown after the bracket is
  // left unchecked.
  EXPECT_EQ(window.Find(u"boss_btn")->GetText().Find(u"老板键 ("), 0);
  SaveRecord("clearmemory", "TRUE");
  // Folder 9 matches none of the seeded accounts 1 to 5, so the clean-up has to reach folders that
  // no listed account owns.
  fs::create_directories(GetDataDirectory() + "/cacheData/9/x");
  window.OneKeyClean();
  EXPECT_FALSE(fs::exists(GetDataDirectory() + "/cacheData/9/x"));
  // Counted by the test window's override, which leaves out the real box while show_real_box is
  // off.
  EXPECT_EQ(window.clean_up_boxes, 1);
}

}  // namespace
}  // namespace kelvo::ui_test

namespace kelvo::ui_test {
namespace {

// What the timer below saw of the game window while its modal loop ran.
struct SeenInRun {
  // Set once the callback has found the window. It makes later ticks return early, and it tells
  // the test that the checks ran at all.
  bool seen = false;
  bool registered = false;
  bool maximised = false;
  std::string first_storage;
};
// A timer callback gets no pointer of the caller's, so the test passes its result record and the
// registry through these two globals. Both must be set before the timer starts.
SeenInRun* g_seen = nullptr;
CGameWindowRegistry* g_registry = nullptr;

// Runs from whichever message loop is dispatching on the thread, including the game window's modal
// one, so it can look at the window while the test itself is held up inside Pump.
void CloseGameWindowFromItsRun(HWND, UINT, UINT_PTR id, DWORD) {
  const HWND game = FindWindowW(u"CCefGameWnd", nullptr);
  // Until the window exists the timer is left running, and the next tick tries again.
  if (game == nullptr || g_seen->seen)
    return;
  // The timer belongs to no window, so it is stopped by the id handed to the callback; SetTimer
  // picked that id itself.
  KillTimer(nullptr, id);
  g_seen->seen = true;
  // The size test comes first and guards the index. Comparing handles then shows that the
  // registered window is the one found on screen.
  g_seen->registered = g_registry->GetGameWindows().size() == 1 &&
                       g_registry->GetGameWindows()[0]->GetGameHwnd() == game;
  g_seen->maximised = IsZoomed(game) != FALSE;
  if (!FakeEngine::Get().browsers.empty())
    g_seen->first_storage = FakeEngine::Get().browsers.back()->storage;
  // Posted and not sent, so the callback returns first and the modal loop handles the close as an
  // ordinary message.
  PostMessageW(game, WM_CLOSE, 1, 0);
}

TEST_F(GameWindowTest, ALobbyPopupOpensARegisteredModalGameWindowForThePrimaryAccount) {
  TrumpetStore::SeedTrumpetList();
  // The lobby host window, as the lobby control makes it, with the game windows as its opener.
  WNDCLASSEXW wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"KelvoGameTestMain";
  RegisterClassExW(&wc);
  const HWND main_window = CreateWindowExW(0, u"KelvoGameTestMain", u"", WS_OVERLAPPEDWINDOW, 0, 0,
                                           800, 600, nullptr, nullptr, nullptr, nullptr);
  CPaintManagerUI manager;
  manager.Init(main_window);
  auto lobby = std::make_unique<CCefSingleBrowserUI>();
  lobby->SetAccountId(3);
  lobby->SetGameWindowOpener(&OpenGameWindow);
  // After this call the control has its host window and has asked the engine for the lobby's
  // browser, which the next lines pick up.
  lobby->SetManager(&manager, nullptr, true);
  ASSERT_NE(lobby->GetHostWnd(), nullptr);
  FakeBrowser& lobby_browser = *FakeEngine::Get().Last();
  FakeEngine::Get().AfterCreated(lobby_browser);
  Pump();

  SeenInRun seen;
  g_seen = &seen;
  // The host window is the registry here, not the fixture's registry_, and it lasts only as long
  // as the lobby control.
  g_registry = lobby->GetHostWnd();
  // Must be started before the popup is pumped: that Pump does not return until the game window
  // closes, and this timer is what closes it.
  SetTimer(nullptr, 0, 50, &CloseGameWindowFromItsRun);
  FakeEngine::Get().Popup(lobby_browser, "https://game.example/from-lobby");
  Pump();  // the popup message runs the game window until it closes
  EXPECT_TRUE(seen.seen);
  EXPECT_TRUE(seen.registered);
  EXPECT_TRUE(seen.maximised);
  // The lobby works for account 3, yet the first tab still uses the shared folder and not one
  // named 3.
  EXPECT_EQ(seen.first_storage, GetDataDirectory() + "/cacheData/interface");
  EXPECT_EQ(FindWindowW(u"CCefGameWnd", nullptr), nullptr);
  EXPECT_TRUE(lobby->GetHostWnd()->GetGameWindows().empty());
  EXPECT_EQ(FakeEngine::Get().Last()->url, "https://game.example/from-lobby");
  // The control goes before the window it was placed in, with a Pump between them for messages its
  // end may leave behind.
  lobby.reset();
  Pump();
  DestroyWindow(main_window);
}

TEST_F(GameWindowTest, OnlyTheSelectedTabOfAWindowOnScreenTakesTheScreen) {
  // A page gets the screen only when its tab is selected and its window is not minimised; each
  // refused case breaks one of the two conditions.
  const struct {
    const char* name;
    bool background_tab;  // the first tab asks while the second is selected
    bool minimised;
    bool takes;
  } kCases[] = {
      {"the selected tab", false, false, true},
      {"a tab behind another", true, false, false},
      {"the selected tab of a minimised window", false, true, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TestGameWnd& window = Open(-1);
    const HWND hwnd = window.GetHWND();
    window.OpenNewTab();
    AnnounceAll();
    Pump();
    ASSERT_EQ(window.GetTabSet().GetTabButtonCount(), 2);
    const std::size_t count = FakeEngine::Get().browsers.size();
    // Counts from the end, so browsers left in the list by earlier cases do not matter. With two
    // browsers, 2 - 1 = 1 is the new, selected tab and 2 - 2 = 0 is the first tab behind it.
    FakeBrowser& asking = *FakeEngine::Get().browsers[count - (c.background_tab ? 2 : 1)];
    if (c.minimised)
      ::ShowWindow(hwnd, SW_MINIMIZE);
    CefRefPtr<CefDisplayHandler> display = asking.GetClient()->GetDisplayHandler();
    display->OnFullscreenModeChange(&asking, true);
    Pump();
    EXPECT_EQ(window.IsFullScreen(), c.takes);
    EXPECT_EQ(asking.fullscreen_exits, c.takes ? 0 : 1) << "a refused page is taken back out";
    EXPECT_EQ(window.Find(u"title_layout")->IsVisible(), !c.takes);
    // The page reports leaving in the refused cases too, and that must not switch the window into
    // full screen.
    display->OnFullscreenModeChange(&asking, false);
    Pump();
    EXPECT_FALSE(window.IsFullScreen());
    EXPECT_TRUE(window.Find(u"title_layout")->IsVisible());
    EXPECT_TRUE(window.Find(u"trumpet_navigation")->IsVisible());
    window.CloseWindow();
    Pump();
  }
}

}  // namespace
}  // namespace kelvo::ui_test
