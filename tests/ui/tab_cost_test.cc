// What a tab's tooltip says it costs, over headless windows and the engine double whose pages
// "run" in this test's own process: the memory figure moves when that process takes memory,
// the account's tabs count their processes once, and a tab whose process is unknown says so. The
// account's sidebar item says the same, and a sleeping tab costs nothing.
#include <unistd.h>
#include <cstring>
#include <memory>
#include <regex>
#include <string>

#include "src/data/trumpet_store.h"
#include "tests/ui/game_test_env.h"

namespace kelvo::ui_test {
namespace {

// The megabytes of the tooltip's cost line; -1 when it has none.
long MemoryOf(const CDuiString& tip) {
  std::smatch match;
  const std::string text = tip.ToUtf8();
  static const std::regex memory("内存 ([0-9]+) MB · CPU ([0-9]+%|--)$");
  return std::regex_search(text, match, memory) ? std::stol(match[1]) : -1;
}

class TabCostTest : public GameWindowTest {};

TEST_F(TabCostTest, TheMemoryFigureMovesWhenTheProcessTakesMemory) {
  TrumpetStore::SeedTrumpetList();
  TestGameWnd& window = Open(-1);
  dynamic_cast<CTrumpetCtrl*>(window.Find(u"1"))->ShowOpened(false);
  AnnounceAll();
  ASSERT_EQ(window.GetTabSet().GetTabButtonCount(), 2);
  CTabOptionUI* own = window.GetTabSet().GetTabOption(0);
  CTabOptionUI* account = window.GetTabSet().GetTabOption(1);
  EXPECT_TRUE(std::string(account->GetToolTip().ToUtf8()).ends_with("内存 -- · CPU --"));

  FakeEngine::Get().browsers[1]->render_pid = static_cast<int>(getpid());
  const CDuiString first = account->GetToolTip();
  const long before = MemoryOf(first);
  ASSERT_GT(before, 0) << first.ToUtf8();
  constexpr std::size_t kTaken = 256U << 20;
  auto block = std::make_unique<char[]>(kTaken);
  std::memset(block.get(), 1, kTaken);  // touched, so it is resident
  EXPECT_EQ(account->GetToolTip(), first) << "read again within the refresh interval";

  // The next refresh has the new figure, and a sample to measure the processor share against.
  std::this_thread::sleep_for(GameTabSet::kCostLineReuse + std::chrono::milliseconds(50));
  const CDuiString second = account->GetToolTip();
  EXPECT_NE(second.ToUtf8().find('%'), std::string::npos) << second.ToUtf8();
  const long after = MemoryOf(second);
  EXPECT_GE(after - before, 200) << before << " MB, then " << after << " MB";
  block.reset();

  // Another tab of the account in the same process counts it once; the tab without account has
  // its own (unknown) process.
  FakeEngine::Get().browsers[1]->render_pid = static_cast<int>(getpid());
  dynamic_cast<CTrumpetCtrl*>(window.Find(u"1"))->ShowClosed();
  window.GetTabSet().OpenTab(1, false);
  AnnounceAll();
  FakeEngine::Get().browsers[2]->render_pid = static_cast<int>(getpid());
  const long once = MemoryOf(window.GetTabSet().GetTabOption(2)->GetToolTip());
  EXPECT_LT(once, MemoryOf(account->GetToolTip()) + 50);
  EXPECT_EQ(MemoryOf(own->GetToolTip()), -1);
}

TEST_F(TabCostTest, TheSidebarItemSaysWhatItsAccountCostsAndASleepingOneCostsNothing) {
  TrumpetStore::SeedTrumpetList();
  TestGameWnd& window = Open(-1);
  auto* item = dynamic_cast<CTrumpetCtrl*>(window.Find(u"1"));
  EXPECT_EQ(item->GetToolTip(), CDuiString(u"小号1")) << "an account without a tab costs nothing";
  item->ShowOpened(false);
  AnnounceAll();
  FakeEngine::Get().browsers[1]->render_pid = static_cast<int>(getpid());
  const CDuiString tip = item->GetToolTip();
  EXPECT_TRUE(tip.ToUtf8().starts_with("小号1\n")) << tip.ToUtf8();
  EXPECT_GT(MemoryOf(tip), 0) << tip.ToUtf8();
  // The pointer over the item's name finds the item, whose tip the window then shows.
  RECT rc{};
  GetClientRect(window.GetHWND(), &rc);
  SendMessageW(window.GetHWND(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right, rc.bottom));
  window.GetPaintManager().UpdateLayout(rc);
  const RECT& name = item->GetNicknameLabel()->GetPos();
  EXPECT_EQ(window.GetPaintManager().FindControl(
                POINT{(name.left + name.right) / 2, (name.top + name.bottom) / 2}),
            item);

  ASSERT_TRUE(
      window.GetTabSet().SleepTab(window.GetTabSet().GetTabOption(1)->GetTabTag().browser_id));
  EXPECT_EQ(item->GetToolTip(), CDuiString(u"小号1\n已休眠 · 不占用内存和CPU"));
  EXPECT_TRUE(window.GetTabSet().GetTabOption(1)->GetToolTip().ToUtf8().ends_with(
      "已休眠 · 不占用内存和CPU"));
}

}  // namespace
}  // namespace kelvo::ui_test
