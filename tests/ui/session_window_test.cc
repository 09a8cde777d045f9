// A game window and the record of open windows, over headless windows and the engine double: what
// the window tells the record as tabs come and go, that a window the client's end closes stays in
// the record while one the user closes leaves it, and a window of the record reopening its tabs
// one after another.
#include <string>
#include <vector>

#include "src/data/data_directory.h"
#include "src/data/session_record.h"
#include "src/data/trumpet_store.h"
#include "tests/ui/game_test_env.h"

namespace kelvo::ui_test {
namespace {

std::vector<std::vector<int>> RecordedTabs() {
  std::vector<std::vector<int>> tabs;
  for (const SessionWindow& window : SessionRecord::Load())
    tabs.push_back(window.tabs);
  return tabs;
}

using Tabs = std::vector<std::vector<int>>;

class SessionWindowTest : public GameWindowTest {};

TEST_F(SessionWindowTest, TheRecordFollowsTabsAndKeepsWhatTheClientsEndCloses) {
  TrumpetStore::SeedTrumpetList();
  TestGameWnd& first = Open(-1, u"https://game.example/one");
  AnnounceAll();
  dynamic_cast<CTrumpetCtrl*>(first.Find(u"2"))->ShowOpened(false);
  AnnounceAll();
  TestGameWnd& second = Open(3, u"https://game.example/two");
  AnnounceAll();
  EXPECT_EQ(RecordedTabs(), (Tabs{{-1, 2}, {3}}));
  const std::vector<SessionWindow> windows = SessionRecord::Load();
  ASSERT_EQ(windows.size(), 2U);
  EXPECT_EQ(windows[0].url, "https://game.example/one");
  EXPECT_TRUE(windows[0].maximized);

  // The user closes a tab, then a window.
  first.Click(dynamic_cast<CContainerUI*>(first.GetTabSet().GetTabOption(1)->GetParent())
                  ->FindSubControl(u"CloseTabBtn"));
  Pump();
  EXPECT_EQ(RecordedTabs(), (Tabs{{-1}, {3}}));
  second.CloseWindow();
  Pump();
  EXPECT_EQ(RecordedTabs(), (Tabs{{-1}}));

  // The client ends: its windows close, and the record keeps them.
  TestGameWnd& third = Open(-1, u"https://game.example/three");
  AnnounceAll();
  EXPECT_EQ(RecordedTabs(), (Tabs{{-1}, {-1}}));
  registry_.SetSessionRecording(false);
  third.CloseGameWnd(1);
  first.CloseGameWnd(1);
  Pump();
  EXPECT_EQ(RecordedTabs(), (Tabs{{-1}, {-1}}));
}

TEST_F(SessionWindowTest, AWindowOfTheRecordOpensItsTabsOneAfterAnother) {
  TrumpetStore::SeedTrumpetList();
  const SessionWindow recorded{"https://game.example/back", 0, 0, 0, 0, true, {-1, 1, 7, 1}};
  windows_.push_back(std::make_unique<TestGameWnd>(&registry_, recorded.tabs.front()));
  TestGameWnd& window = *windows_.back();
  registry_.AddGameWnd(&window);
  int done = 0;
  window.SetRestoredSession(recorded, [&] { ++done; });
  ASSERT_NE(window.Create(nullptr, u"Kelvo游戏盒子", CCefGameWnd::kStyle, CCefGameWnd::kExStyle),
            nullptr);
  Pump();
  std::vector<std::string> storages;
  for (std::size_t step = 1; step <= recorded.tabs.size(); ++step) {
    // Only one tab more at a time: the next waits for this one's page.
    ASSERT_EQ(FakeEngine::Get().browsers.size(), step);
    FakeBrowser& last = *FakeEngine::Get().Last();
    EXPECT_EQ(last.url, "https://game.example/back");
    storages.push_back(last.storage.substr(GetDataDirectory().size()));
    Announce(last);
    EXPECT_EQ(done, 0);
    FakeEngine::Get().LoadEnd(last);
    Pump();
  }
  EXPECT_EQ(done, 1);
  EXPECT_EQ(FakeEngine::Get().browsers.size(), recorded.tabs.size());
  EXPECT_EQ(storages, (std::vector<std::string>{"/cacheData/interface", "/cacheData/1",
                                                "/cacheData/7", "/cacheData/1"}));
  SessionWindow described;
  ASSERT_TRUE(window.DescribeSession(&described));
  EXPECT_EQ(described.tabs, recorded.tabs);
  EXPECT_EQ(described.url, recorded.url);
  EXPECT_TRUE(dynamic_cast<CTrumpetCtrl*>(window.Find(u"1"))->IsOpened());
}

}  // namespace
}  // namespace kelvo::ui_test
