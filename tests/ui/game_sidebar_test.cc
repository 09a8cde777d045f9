// The sidebar's items over headless windows where the list holds more accounts than it shows:
// an item takes the mouse only where the list shows it, never where its rectangle runs on under the
// sidebar's title, the add button or the tool row.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/win/windows/menu_chooser.h"
#include "src/data/data_directory.h"
#include "src/data/trumpet_store.h"
#include "tests/ui/game_test_env.h"

namespace kelvo::ui_test {
namespace {

constexpr int kAccounts = 60;

void StoreAccounts(int count) {
  nlohmann::json list = nlohmann::json::array();
  for (int id = 1; id <= count; ++id)
    list.push_back({{"auto_login", false}, {"id", id}, {"nickname", "n" + std::to_string(id)}});
  ASSERT_TRUE(TrumpetStore::SaveTrumpetList(list));
}

// Where a case clicks, from the window's controls as laid out.
enum class Spot {
  kListTop,     // just inside the list's top edge
  kListBottom,  // just inside the list's bottom edge
  kTitleRow,    // in the sidebar's title row, just above the list
  kAddButton,   // in "添加小号", just below the list
  kToolButton,  // on the "小号" tool button
};

struct HitCase {
  const char* name;
  Spot spot;
  bool scrolled;
  bool item_takes_it;  // the item the list shows there opens / shows its menu
};

const HitCase kHitCases[] = {
    {"list top", Spot::kListTop, false, true},
    {"list bottom", Spot::kListBottom, false, true},
    {"add button", Spot::kAddButton, false, false},
    {"list top, scrolled", Spot::kListTop, true, true},
    {"list bottom, scrolled", Spot::kListBottom, true, true},
    {"add button, scrolled", Spot::kAddButton, true, false},
    {"title row, scrolled", Spot::kTitleRow, true, false},
    {"tool button, scrolled", Spot::kToolButton, true, false},
};

class GameSidebarTest : public GameWindowTest {
 protected:
  // A window over kAccounts accounts, laid out; scrolled to the middle when asked.
  TestGameWnd& OpenFull(bool scrolled) {
    StoreAccounts(kAccounts);
    TestGameWnd& window = Open(-1);
    const HWND hwnd = window.GetHWND();
    RECT rc{};
    GetClientRect(hwnd, &rc);
    SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right, rc.bottom));
    window.GetPaintManager().UpdateLayout(rc);
    list_ = dynamic_cast<CContainerUI*>(window.Find(u"trumpet_list"));
    EXPECT_NE(list_, nullptr);
    EXPECT_EQ(list_->GetCount(), kAccounts);
    if (scrolled) {
      list_->SetScrollPos(SIZE{0, 25 * CCefGameWnd::kItemHeight + 17});
      EXPECT_GT(list_->GetScrollPos().cy, 0);
    }
    return window;
  }

  POINT PointAt(TestGameWnd& window, Spot spot) const {
    const RECT list = list_->GetPos();
    const int x = list.left + 40;
    switch (spot) {
      case Spot::kListTop:
        return POINT{x, list.top + 2};
      case Spot::kListBottom:
        return POINT{x, list.bottom - 2};
      case Spot::kTitleRow:
        return POINT{x, window.Find(u"trumpet_navigation_title")->GetPos().bottom - 3};
      case Spot::kAddButton:
        return POINT{x, window.Find(u"add_trumpet_account")->GetPos().top + 3};
      case Spot::kToolButton: {
        const RECT tool = window.Find(u"trumpet_manager_btn")->GetPos();
        return POINT{(tool.left + tool.right) / 2, (tool.top + tool.bottom) / 2};
      }
    }
    return POINT{};
  }

  // Every item whose rectangle holds the point (what the window's old hit test answered).
  std::vector<CTrumpetCtrl*> ItemsUnder(POINT pt) const {
    std::vector<CTrumpetCtrl*> items;
    for (int i = 0; i < list_->GetCount(); ++i) {
      auto* item = dynamic_cast<CTrumpetCtrl*>(list_->GetItemAt(i));
      if (item != nullptr && RectContains(item->GetPos(), pt))
        items.push_back(item);
    }
    return items;
  }

  std::vector<int> OpenedIds() const {
    std::vector<int> ids;
    for (int i = 0; i < list_->GetCount(); ++i) {
      auto* item = dynamic_cast<CTrumpetCtrl*>(list_->GetItemAt(i));
      if (item != nullptr && item->IsOpened())
        ids.push_back(item->GetTrumpetId());
    }
    return ids;
  }

  CContainerUI* list_ = nullptr;
};

TEST_F(GameSidebarTest, ItemsTakeClicksOnlyWhereTheListShowsThem) {
  for (const HitCase& c : kHitCases) {
    SCOPED_TRACE(c.name);
    TestGameWnd& window = OpenFull(c.scrolled);
    const POINT pt = PointAt(window, c.spot);
    // Each spot lies in exactly one item's rectangle, shown or not: the case means something.
    const std::vector<CTrumpetCtrl*> under = ItemsUnder(pt);
    ASSERT_EQ(under.size(), 1U);
    const int id_under = under[0]->GetTrumpetId();

    const size_t before = FakeEngine::Get().browsers.size();
    SendMessageW(window.GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
    SendMessageW(window.GetHWND(), WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
    Pump();
    const std::vector<int> opened = OpenedIds();
    if (c.item_takes_it) {
      EXPECT_EQ(opened, std::vector<int>{id_under});
      ASSERT_EQ(FakeEngine::Get().browsers.size(), before + 1);
      EXPECT_EQ(FakeEngine::Get().Last()->storage,
                GetDataDirectory() + "/cacheData/" + std::to_string(id_under));
    } else if (c.spot == Spot::kAddButton) {
      // The add button's own click opens one account: the first of the unopened run.
      EXPECT_EQ(opened, std::vector<int>{1});
      EXPECT_EQ(FakeEngine::Get().browsers.size(), before + 1);
    } else {
      EXPECT_TRUE(opened.empty());
      EXPECT_EQ(FakeEngine::Get().browsers.size(), before);
    }

    // The pointer over the spot: only a shown item lights up.
    SendMessageW(window.GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
    if (!under[0]->IsOpened()) {
      EXPECT_EQ(under[0]->GetBkColor(), CTrumpetCtrl::kClosedColor);
    }

    // A right click: the menu (answered with "删除账号") only for a shown item.
    int menus = 0;
    SetPopupMenuChooserForTesting([&](const PopupMenuRequest&) -> UINT_PTR {
      ++menus;
      return CTrumpetCtrl::kMenuDelete;
    });
    SendMessageW(window.GetHWND(), WM_RBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
    SetPopupMenuChooserForTesting(nullptr);
    Pump();
    EXPECT_EQ(menus, c.item_takes_it ? 1 : 0);
    EXPECT_EQ(TrumpetStore::FindTrumpet(id_under).has_value(), !c.item_takes_it);

    DestroyWindow(window.GetHWND());
    Pump();
  }
}

struct IdFormCase {
  const char* name;
  const char* document;
  std::vector<int> items;  // the sidebar's items, in order
};

TEST_F(GameSidebarTest, IdsReadAsTheStoreReadsThem) {
  const IdFormCase cases[] = {
      {"integral with a fraction", R"([{"id":1},{"id":2.0},{"id":3}])", {1, 2, 3}},
      {"exponent", R"([{"id":1},{"id":4e0},{"id":5}])", {1, 4, 5}},
      {"fraction truncated", R"([{"id":1},{"id":6.75},{"id":7}])", {1, 6, 7}},
      {"boolean", R"([{"id":1},{"id":false},{"id":8}])", {1, 0, 8}},
      // Not a number: the listing ends there.
      {"text", R"([{"id":1},{"id":"2"},{"id":3}])", {1}},
      {"out of range", R"([{"id":1},{"id":3e10},{"id":3}])", {1}},
  };
  for (const IdFormCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(SaveRecord("trumpet", c.document));
    TestGameWnd& window = Open(-1);
    auto* list = dynamic_cast<CContainerUI*>(window.Find(u"trumpet_list"));
    ASSERT_NE(list, nullptr);
    std::vector<int> items;
    for (int i = 0; i < list->GetCount(); ++i) {
      auto* item = dynamic_cast<CTrumpetCtrl*>(list->GetItemAt(i));
      ASSERT_NE(item, nullptr);
      items.push_back(item->GetTrumpetId());
      EXPECT_EQ(item->GetName(), CDuiString::FromUtf8(std::to_string(items.back())));
    }
    EXPECT_EQ(items, c.items);
    DestroyWindow(window.GetHWND());
    Pump();
  }
}

TEST_F(GameSidebarTest, AnAccountWhoseIdHasAFractionIsOpenedAddedAndDeletedAsThatId) {
  ASSERT_TRUE(SaveRecord("trumpet", R"([{"id":1,"nickname":"a"},{"id":2.0,"nickname":"b"}])"));
  TestGameWnd& window = Open(2);  // the window's initial account
  auto* item = dynamic_cast<CTrumpetCtrl*>(window.Find(u"2"));
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->IsOpened());
  EXPECT_EQ(item->GetNicknameLabel()->GetText(), CDuiString(u"b"));

  // The message that adds one account's item finds it too.
  SendMessageW(window.GetHWND(), 4025, 2, 0);
  auto* list = dynamic_cast<CContainerUI*>(window.Find(u"trumpet_list"));
  ASSERT_EQ(list->GetCount(), 3);

  item->DeleteTrumpet();
  Pump();
  EXPECT_FALSE(TrumpetStore::FindTrumpet(2).has_value());
  EXPECT_EQ(list->GetCount(), 2);
}

}  // namespace
}  // namespace kelvo::ui_test
