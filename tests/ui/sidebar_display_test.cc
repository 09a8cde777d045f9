// A game window's sidebar of 60 accounts on a real X display, clicked with the pointer through the
// X server's test extension: at the list's top and bottom edges, on "添加小号" below it, on the
// sidebar's title and the "小号" tool button above it, scrolled and not. An account opens only
// where the list shows it; its rectangle running on under the other controls takes nothing.
#include <glib.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/skin/paint_manager_ui.h"
#include "platform/win/windows/menu_chooser.h"
#include "platform/win/windows/winuser.h"
#include "src/browser/browser_event_router.h"
#include "src/browser/game_window_registry.h"
#include "src/data/trumpet_store.h"
#include "src/ui/cef_game_wnd.h"
#include "tests/support/display/main_loop.h"
#include "tests/support/display/x_server.h"
#include "tests/support/engine_fake/fake_engine.h"

namespace {

using kelvo::engine::fake::FakeEngine;
using kelvo::test::RunFor;
using kelvo::test::RunProgram;
using kelvo::test::WaitFor;

// Ids run from 1 to this number. The list has to be longer than its visible part, or the scrolled
// cases have nothing to scroll.
constexpr int kAccounts = 60;

// Places to click, named by the control they lie on; ClientPoint turns them into client
// coordinates once the window is laid out.
enum class Spot { kListTop, kListBottom, kTitleRow, kAddButton, kToolButton };

struct ClickCase {
  const char* name;
  Spot spot;
  bool scrolled;
  bool right_button;
  // Which accounts end up opened: the one shown at the spot, or (the add button's own click) the
  // first of the unopened run, or none.
  enum { kShown, kFirst, kNone } opens;
};

// The right-button rows also demand that no menu comes up and that the account under the pointer
// is still stored.
const ClickCase kCases[] = {
    {"list top", Spot::kListTop, false, false, ClickCase::kShown},
    {"list bottom", Spot::kListBottom, false, false, ClickCase::kShown},
    {"add button", Spot::kAddButton, false, false, ClickCase::kFirst},
    {"add button, right", Spot::kAddButton, false, true, ClickCase::kNone},
    {"list top, scrolled", Spot::kListTop, true, false, ClickCase::kShown},
    {"list bottom, scrolled", Spot::kListBottom, true, false, ClickCase::kShown},
    {"title row, scrolled", Spot::kTitleRow, true, false, ClickCase::kNone},
    {"title row, scrolled, right", Spot::kTitleRow, true, true, ClickCase::kNone},
    {"tool button, scrolled", Spot::kToolButton, true, false, ClickCase::kNone},
    {"add button, scrolled", Spot::kAddButton, true, false, ClickCase::kFirst},
};

// One window at a time, rebuilt for each case by OpenWindow, over the engine double but with real
// X windows and real pointer input.
class SidebarDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr)
      GTEST_SKIP() << "needs an X display";
    FakeEngine::Get().Reset();
    // GLib replaces the six X's with a unique suffix and hands over the string, so it is copied
    // into root_ and then freed.
    gchar* dir = g_dir_make_tmp("kelvo-sidebar-test-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    root_ = dir;
    g_free(dir);
    // The last argument replaces an inherited value, which keeps the user data directory inside
    // the temporary folder.
    setenv("XDG_DATA_HOME", (root_ + "/share").c_str(), 1);
    CPaintManagerUI::ResetResources();
    CPaintManagerUI::SetResourcePath(KELVO_SKIN_DIR);
    CBrowserEventRouter::Get().SetCurrentTabSet(&main_set_);
  }
  void TearDown() override {
    // The test for null is needed because TearDown also runs after a skipped SetUp, when no window
    // was made.
    if (window_ && IsWindow(window_->GetHWND()))
      DestroyWindow(window_->GetHWND());
    // The loop runs between destroying the window and freeing its object, so that events still
    // queued find the object alive.
    RunFor(100);
    window_.reset();
    // The router is a singleton and outlives the fixture, so the pointer to this member has to
    // leave it here.
    CBrowserEventRouter::Get().RemoveTabSet(&main_set_);
    FakeEngine::Get().Reset();
    CPaintManagerUI::ResetResources();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // Starts from a fresh window and a freshly saved list, so that an account opened by one case is
  // not counted in the next.
  void OpenWindow(bool scrolled) {
    if (window_ && IsWindow(window_->GetHWND()))
      DestroyWindow(window_->GetHWND());
    RunFor(50);
    window_.reset();
    nlohmann::json list = nlohmann::json::array();
    for (int id = 1; id <= kAccounts; ++id)
      list.push_back({{"auto_login", false}, {"id", id}, {"nickname", "n" + std::to_string(id)}});
    ASSERT_TRUE(kelvo::TrumpetStore::SaveTrumpetList(list));
    window_ = std::make_unique<CCefGameWnd>(&registry_, -1);
    registry_.AddGameWnd(window_.get());
    window_->SetGameUrl(u"https://game.example/start");
    ASSERT_NE(
        window_->Create(nullptr, u"Kelvo游戏盒子", CCefGameWnd::kStyle, CCefGameWnd::kExStyle),
        nullptr);
    // The test later reads the window's place from the X server; without this wait there might be
    // no rectangle yet.
    ASSERT_TRUE(
        WaitFor([&] { return kelvo::test::XServerRect(window_->GetHWND()).has_value(); }, 5000));
    RunFor(300);
    list_ = dynamic_cast<CContainerUI*>(Find(u"trumpet_list"));
    ASSERT_NE(list_, nullptr);
    ASSERT_EQ(list_->GetCount(), kAccounts);
    if (scrolled) {
      // The height of 25 rows plus 17 pixels moves items above the list's visible top, which
      // brings their rectangles under the title row and the tool button.
      list_->SetScrollPos(SIZE{0, 25 * CCefGameWnd::kItemHeight + 17});
      ASSERT_GT(list_->GetScrollPos().cy, 0);
      RunFor(100);
    }
  }

  CControlUI* Find(LPCTSTR name) { return window_->GetPaintManager().FindControl(name); }

  // The list's top and bottom are hit 2 pixels inside its edges, the title and the add button 3
  // pixels inside theirs, to catch an error of a few pixels at the borders.
  POINT ClientPoint(Spot spot) {
    const RECT list = list_->GetPos();
    const int x = list.left + 40;
    switch (spot) {
      case Spot::kListTop:
        return POINT{x, list.top + 2};
      case Spot::kListBottom:
        return POINT{x, list.bottom - 2};
      case Spot::kTitleRow:
        return POINT{x, Find(u"trumpet_navigation_title")->GetPos().bottom - 3};
      case Spot::kAddButton:
        return POINT{x, Find(u"add_trumpet_account")->GetPos().top + 3};
      case Spot::kToolButton: {
        const RECT tool = Find(u"trumpet_manager_btn")->GetPos();
        return POINT{(tool.left + tool.right) / 2, (tool.top + tool.bottom) / 2};
      }
    }
    return POINT{};
  }

  // The item whose rectangle holds the point (there is one at each spot, shown or not).
  CTrumpetCtrl* ItemUnder(POINT pt) {
    // Goes by the rectangles alone and does not ask whether the list clips them, so it also finds
    // an item hidden behind another control.
    for (int i = 0; i < list_->GetCount(); ++i) {
      auto* item = dynamic_cast<CTrumpetCtrl*>(list_->GetItemAt(i));
      if (item != nullptr && RectContains(item->GetPos(), pt))
        return item;
    }
    return nullptr;
  }

  // Gives the ids in list order, so comparing with a one-element vector also fails when a second
  // account opened.
  std::vector<int> OpenedIds() {
    std::vector<int> ids;
    for (int i = 0; i < list_->GetCount(); ++i) {
      auto* item = dynamic_cast<CTrumpetCtrl*>(list_->GetItemAt(i));
      if (item != nullptr && item->IsOpened())
        ids.push_back(item->GetTrumpetId());
    }
    return ids;
  }

  std::string root_;
  CGameWindowRegistry registry_;
  GameTabSet main_set_;
  // Declared after the registry it points to, so it is destroyed before it.
  std::unique_ptr<CCefGameWnd> window_;
  // Owned by the window's control tree and looked up again by OpenWindow; it is stale once that
  // window is gone.
  CContainerUI* list_ = nullptr;
};

TEST_F(SidebarDisplayTest, AnAccountOpensOnlyWhereTheListShowsIt) {
  for (const ClickCase& c : kCases) {
    SCOPED_TRACE(c.name);
    OpenWindow(c.scrolled);
    const POINT client = ClientPoint(c.spot);
    CTrumpetCtrl* under = ItemUnder(client);
    ASSERT_NE(under, nullptr) << "no item's rectangle reaches the spot";
    // Read before the click, since handling the click may change the list.
    const int id_under = under->GetTrumpetId();
    const RECT frame = kelvo::test::XServerRect(window_->GetHWND()).value_or(RECT{});
    POINT origin{0, 0};
    ClientToScreen(window_->GetHWND(), &origin);
    RECT model{};
    GetWindowRect(window_->GetHWND(), &model);
    // Where the X server has the window, plus the client offset the model knows.
    const int x = frame.left + (origin.x - model.left) + client.x;
    // With frame.top 100, model.top 90, origin.y 95 and client.y 40, the pointer goes to 100 + 5 +
    // 40 = 145.
    const int y = frame.top + (origin.y - model.top) + client.y;

    int menus = 0;
    // Answers any popup menu with delete, so a menu that wrongly opens is counted and its choice
    // put to the account as well.
    SetPopupMenuChooserForTesting([&](const PopupMenuRequest&) -> UINT_PTR {
      ++menus;
      return CTrumpetCtrl::kMenuDelete;
    });
    // Taken after the window opened, so browsers it has already made are not counted as the
    // click's.
    const size_t before = FakeEngine::Get().browsers.size();
    // Away first: a synchronous move to where the pointer already is would wait for ever.
    ASSERT_TRUE(RunProgram({"xdotool", "mousemove", "0", "0"}));
    ASSERT_TRUE(RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y),
                            "click", c.right_button ? "3" : "1"}));
    // The click comes from another process through the X server, so the loop needs time to receive
    // and handle it.
    RunFor(400);
    // The chooser refers to the local counter and must not outlive this round of the loop.
    SetPopupMenuChooserForTesting(nullptr);

    const std::vector<int> opened = OpenedIds();
    switch (c.opens) {
      case ClickCase::kShown:
        EXPECT_EQ(opened, std::vector<int>{id_under});
        EXPECT_EQ(FakeEngine::Get().browsers.size(), before + 1);
        break;
      case ClickCase::kFirst:
        // The window is new and no account is open yet, so the first unopened one is id 1,
        // wherever the list is scrolled.
        EXPECT_EQ(opened, std::vector<int>{1});
        EXPECT_EQ(FakeEngine::Get().browsers.size(), before + 1);
        break;
      case ClickCase::kNone:
        EXPECT_TRUE(opened.empty());
        EXPECT_EQ(FakeEngine::Get().browsers.size(), before);
        break;
    }
    if (c.right_button) {
      EXPECT_EQ(menus, 0);
      EXPECT_TRUE(kelvo::TrumpetStore::FindTrumpet(id_under).has_value());
    }
  }
}

}  // namespace
