// Sleeping tabs over headless windows and the engine double: a tab put to sleep from its menu
// closes its browser and keeps its button, its place in the record and its storage; tabs asked to
// wake do so one after another across windows, each at the address its page had, on its own
// folder, with its own sound switch; everything that finds a tab by its browser then finds the
// new browser. Which tabs sleep by themselves is a table.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win/windows/menu_chooser.h"
#include "src/data/data_directory.h"
#include "src/data/session_record.h"
#include "src/data/tab_sleep_settings.h"
#include "src/data/trumpet_store.h"
#include "tests/ui/game_test_env.h"

namespace kelvo::ui_test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class TabSleepTest : public GameWindowTest {
 protected:
  void TearDown() override {
    SetPopupMenuChooserForTesting(nullptr);
    GameWindowTest::TearDown();
  }

  static std::string Folder(int account_id) {
    return GetDataDirectory() + "/cacheData/" + std::to_string(account_id);
  }

  // A window whose first tab has no account, then tabs of accounts 1 and 2, all announced.
  TestGameWnd& OpenWithTabs() {
    TrumpetStore::SeedTrumpetList();
    TestGameWnd& window = Open(-1);
    dynamic_cast<CTrumpetCtrl*>(window.Find(u"1"))->ShowOpened(false);
    dynamic_cast<CTrumpetCtrl*>(window.Find(u"2"))->ShowOpened(false);
    AnnounceAll();
    EXPECT_EQ(window.GetTabSet().GetTabButtonCount(), 3);
    return window;
  }

  // Answers tab button `index`'s menu with `command`.
  void TabMenu(TestGameWnd& window, int index, UINT command) {
    SetPopupMenuChooserForTesting([&](const PopupMenuRequest&) -> UINT_PTR { return command; });
    TNotifyUI msg;
    msg.sType = DUI_MSGTYPE_MENU;
    msg.pSender = window.GetTabSet().GetTabOption(index);
    window.Notify(msg);
    SetPopupMenuChooserForTesting(nullptr);
    Pump();
  }

  static CZURErudavuUI* PageAt(TestGameWnd& window, int index) {
    CTabOptionUI* option = window.GetTabSet().GetTabOption(index);
    return option != nullptr ? window.GetTabSet().FindTabPage(option->GetTabTag().browser_id)
                             : nullptr;
  }
  static FakeBrowser* BrowserAt(TestGameWnd& window, int index) {
    CZURErudavuUI* page = PageAt(window, index);
    return page != nullptr ? dynamic_cast<FakeBrowser*>(page->GetBrowser().get()) : nullptr;
  }
  // "awake" or "asleep" for each tab, as its page has it and its button shows it ("?" when the
  // two differ).
  static std::vector<std::string> StatesOf(TestGameWnd& window) {
    std::vector<std::string> states;
    for (int i = 0; i < window.GetTabSet().GetTabButtonCount(); ++i) {
      CTabOptionUI* option = window.GetTabSet().GetTabOption(i);
      auto* button = dynamic_cast<CContainerUI*>(option->GetParent());
      const bool mark = button->FindSubControl(u"TabSleepMark")->IsVisible();
      const bool asleep = PageAt(window, i) != nullptr && PageAt(window, i)->IsAsleep();
      states.push_back(
          asleep == mark && asleep == option->ShowsAsleep() ? (asleep ? "asleep" : "awake") : "?");
    }
    return states;
  }
};

using States = std::vector<std::string>;

TEST_F(TabSleepTest, ASleepingTabKeepsItsPlaceAndWakesInItsTurnWhereItWas) {
  TestGameWnd& window = OpenWithTabs();
  TestGameWnd& other = Open(3);
  AnnounceAll();
  window.SetAccountMute(1, true);
  FakeBrowser* first = BrowserAt(window, 1);
  ASSERT_NE(first, nullptr);
  first->url = "https://game.example/level-7";
  const int first_id = first->GetIdentifier();
  fs::create_directories(Folder(1));
  std::ofstream(Folder(1) + "/cookies.sqlite") << "login";

  TabMenu(window, 1, GameTabSet::kTabMenuSleep);
  TabMenu(window, 2, GameTabSet::kTabMenuSleep);
  TabMenu(other, 0, GameTabSet::kTabMenuSleep);
  EXPECT_TRUE(first->close_requested);
  for (auto& browser : FakeEngine::Get().browsers) {
    if (browser->close_requested && !browser->closed)
      FakeEngine::Get().FinishClose(*browser);
  }
  Pump();
  EXPECT_EQ(StatesOf(window), (States{"awake", "asleep", "asleep"}));
  EXPECT_EQ(StatesOf(other), (States{"asleep"}));
  EXPECT_EQ(window.GetTabSet().GetTabPageCount(), 3) << "the closed browser took its page along";
  EXPECT_NE(window.GetTabSet().GetTabOption(1)->GetToolTip().Find(u"已休眠 · 不占用内存和CPU"), -1);
  EXPECT_TRUE(window.IsAccountAsleep(1));
  // The record keeps sleeping tabs; no clean-up takes a sleeping account's storage.
  ASSERT_EQ(SessionRecord::Load().size(), 2U);
  EXPECT_EQ(SessionRecord::Load()[0].tabs, (std::vector<int>{-1, 1, 2}));
  window.OneKeyClean();
  window.GetTabSet().CloseTab(PageAt(window, 0)->GetBrowserId(), -1);
  Pump();
  ASSERT_EQ(window.GetTabSet().GetTabButtonCount(), 2);
  EXPECT_TRUE(fs::exists(Folder(1) + "/cookies.sqlite"));

  // Three wakes asked for at once, from two windows: one browser at a time.
  const std::size_t made = FakeEngine::Get().browsers.size();
  window.Click(window.GetTabSet().GetTabOption(0));
  other.Click(other.GetTabSet().GetTabOption(0));
  window.Click(window.GetTabSet().GetTabOption(1));
  Pump();
  ASSERT_EQ(FakeEngine::Get().browsers.size(), made + 1);
  FakeBrowser* woken = FakeEngine::Get().Last();
  EXPECT_EQ(woken->url, "https://game.example/level-7");
  EXPECT_EQ(woken->storage, Folder(1));
  EXPECT_TRUE(fs::exists(Folder(1) + "/cookies.sqlite")) << "emptied for the new browser";
  Announce(*woken);
  EXPECT_EQ(window.GetTabSet().GetTabButtonCount(), 2) << "a second button for the woken tab";
  const TabTag& tag = window.GetTabSet().GetTabOption(0)->GetTabTag();
  EXPECT_EQ(tag.browser_id, woken->GetIdentifier());
  EXPECT_NE(tag.browser_id, first_id);
  EXPECT_TRUE(woken->muted) << "the account's own mute did not follow the new browser";
  EXPECT_EQ(FakeEngine::Get().browsers.size(), made + 1) << "woke before the first one loaded";
  FakeEngine::Get().LoadEnd(*woken);
  Pump();
  ASSERT_EQ(FakeEngine::Get().browsers.size(), made + 2);
  // The other window's first tab, on the shared storage as the lobby opened it.
  EXPECT_EQ(FakeEngine::Get().Last()->storage, GetDataDirectory() + "/cacheData/interface");
  Announce(*FakeEngine::Get().Last());
  FakeEngine::Get().LoadEnd(*FakeEngine::Get().Last());
  Pump();
  ASSERT_EQ(FakeEngine::Get().browsers.size(), made + 3);
  Announce(*FakeEngine::Get().Last());
  EXPECT_EQ(StatesOf(window), (States{"awake", "awake"}));
  EXPECT_EQ(StatesOf(other), (States{"awake"}));

  // What the woken tab's browser reports reaches the tab: its title, and its close button.
  FakeEngine::Get().Title(*woken, "level 7");
  Pump();
  EXPECT_NE(window.GetTabSet().GetTabOption(0)->GetText().Find(u"level 7"), -1);
  window.Click(dynamic_cast<CContainerUI*>(window.GetTabSet().GetTabOption(0)->GetParent())
                   ->FindSubControl(u"CloseTabBtn"));
  Pump();
  EXPECT_EQ(window.GetTabSet().GetTabButtonCount(), 1);
  EXPECT_TRUE(woken->close_requested);
}

TEST_F(TabSleepTest, ASleepingAccountWakesFromItsSidebarItemAndClosedForGoodTakesItsStorage) {
  TestGameWnd& window = OpenWithTabs();
  fs::create_directories(Folder(2));
  TabMenu(window, 2, GameTabSet::kTabMenuSleep);
  FakeEngine::Get().FinishClose(*FakeEngine::Get().Last());
  Pump();
  ASSERT_EQ(StatesOf(window), (States{"awake", "awake", "asleep"}));
  // The account's sidebar item offers to wake it, and so does a click on it, as on its tab.
  std::u16string offered;
  SetPopupMenuChooserForTesting([&](const PopupMenuRequest& request) -> UINT_PTR {
    for (const PopupMenuItem& item : request.items) {
      if (item.id == CTrumpetCtrl::kMenuSleep)
        offered = item.text;
    }
    return 0;
  });
  const HWND hwnd = window.GetHWND();
  RECT rc{};
  GetClientRect(hwnd, &rc);
  SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right, rc.bottom));
  window.GetPaintManager().UpdateLayout(rc);
  const RECT pos = window.Find(u"2")->GetPos();
  const LPARAM inside = MAKELPARAM(pos.left + 150, (pos.top + pos.bottom) / 2);
  SendMessageW(hwnd, WM_RBUTTONUP, 0, inside);
  SetPopupMenuChooserForTesting(nullptr);
  EXPECT_EQ(offered, u"唤醒此账号");
  const std::size_t made = FakeEngine::Get().browsers.size();
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, inside);
  Pump();
  ASSERT_EQ(FakeEngine::Get().browsers.size(), made + 1);
  EXPECT_EQ(FakeEngine::Get().Last()->storage, Folder(2));
  Announce(*FakeEngine::Get().Last());
  ASSERT_EQ(StatesOf(window), (States{"awake", "awake", "awake"}));

  // Asleep again, and closed for good.
  TabMenu(window, 2, GameTabSet::kTabMenuSleep);
  FakeEngine::Get().FinishClose(*FakeEngine::Get().Last());
  Pump();
  ASSERT_EQ(StatesOf(window), (States{"awake", "awake", "asleep"}));
  window.Click(dynamic_cast<CContainerUI*>(window.GetTabSet().GetTabOption(2)->GetParent())
                   ->FindSubControl(u"CloseTabBtn"));
  Pump();
  EXPECT_EQ(window.GetTabSet().GetTabButtonCount(), 2);
  EXPECT_FALSE(fs::exists(Folder(2)));
  EXPECT_EQ(SessionRecord::Load()[0].tabs, (std::vector<int>{-1, 1}));
}

TEST_F(TabSleepTest, OnlyTabsOutOfSightAndSilentForTheWholeWaitSleepByThemselves) {
  struct Case {
    const char* name;
    bool selected;  // the tab is the one its window shows
    bool shown;     // its window is on screen
    bool playing;   // its page plays sound (muted or not)
    bool waited;    // the whole wait has passed
    bool asleep;
  };
  const Case cases[] = {
      {"hidden behind another tab", false, true, false, true, true},
      {"hidden, not long enough", false, true, false, false, false},
      {"the tab shown", true, true, false, true, false},
      {"selected in a window out of sight", true, false, false, true, true},
      {"hidden but playing sound", false, true, true, true, false},
  };
  constexpr auto kWait = std::chrono::minutes(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestGameWnd& window = OpenWithTabs();
    GameTabSet& tabs = window.GetTabSet();
    const int index = c.selected ? 2 : 1;  // tab 2, the last opened, is the selected one
    ASSERT_TRUE(tabs.GetTabOption(2)->IsSelected());
    BrowserAt(window, index)->playing_audio = c.playing;
    const Clock::time_point start = Clock::now();
    tabs.SleepIdleTabs(kWait, c.shown, start);
    tabs.SleepIdleTabs(kWait, c.shown, start + (c.waited ? kWait : kWait / 2));
    EXPECT_EQ(PageAt(window, index)->IsAsleep(), c.asleep);
    // Sound heard or the tab seen at any time starts the wait again.
    if (c.playing) {
      BrowserAt(window, index)->playing_audio = false;
      tabs.SleepIdleTabs(kWait, c.shown, start + kWait + kWait / 2);
      EXPECT_FALSE(PageAt(window, index)->IsAsleep()) << "the wait counted from before the sound";
      tabs.SleepIdleTabs(kWait, c.shown, start + 2 * kWait);
      EXPECT_TRUE(PageAt(window, index)->IsAsleep());
    }
    window.CloseWindow();
    Pump();
  }
}

TEST_F(TabSleepTest, TheTabsMenuTurnsSleepingByItselfOnAndOffAndItIsKept) {
  TestGameWnd& window = OpenWithTabs();
  std::vector<UINT> flags;
  SetPopupMenuChooserForTesting([&](const PopupMenuRequest& request) -> UINT_PTR {
    for (const PopupMenuItem& item : request.items) {
      if (item.id == GameTabSet::kTabMenuAutoSleep)
        flags.push_back(item.flags);
    }
    return GameTabSet::kTabMenuAutoSleep;
  });
  for (int round = 0; round < 2; ++round) {
    TNotifyUI msg;
    msg.sType = DUI_MSGTYPE_MENU;
    msg.pSender = window.GetTabSet().GetTabOption(0);
    window.Notify(msg);
    EXPECT_EQ(TabSleepSettings::Load().auto_sleep, round == 0);
  }
  ASSERT_EQ(flags.size(), 2U);
  EXPECT_EQ(flags[0] & MF_CHECKED, 0U);
  EXPECT_NE(flags[1] & MF_CHECKED, 0U);
  EXPECT_TRUE(window.failures.empty());
}

}  // namespace
}  // namespace kelvo::ui_test
