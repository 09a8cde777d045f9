// One account's own sound over headless windows and the engine double: the tab's menu and the
// sidebar item's menu switch it for every tab of the account in every game window, the tab button
// shows it, the account keeps it for its later tabs and the next start, a tab without account
// switches alone, and a list that cannot be written still silences the account and says so.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win/windows/menu_chooser.h"
#include "src/data/data_directory.h"
#include "src/data/trumpet_store.h"
#include "tests/ui/game_test_env.h"

namespace kelvo::ui_test {
namespace {

namespace fs = std::filesystem;

class AccountMuteTest : public GameWindowTest {
 protected:
  void TearDown() override {
    SetPopupMenuChooserForTesting(nullptr);
    std::error_code ignored;
    fs::remove_all(GetDataDirectory() + "/recordData", ignored);
    GameWindowTest::TearDown();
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

  // The tab menu of tab button `index`, answered with `command`; the texts of the sound entries
  // it offered (the menu has others).
  std::vector<std::u16string> TabMenu(TestGameWnd& window, int index, UINT command) {
    std::vector<std::u16string> texts;
    SetPopupMenuChooserForTesting([&](const PopupMenuRequest& request) -> UINT_PTR {
      for (const PopupMenuItem& item : request.items) {
        if (item.id == GameTabSet::kTabMenuMute)
          texts.push_back(item.text);
      }
      return command;
    });
    TNotifyUI msg;
    msg.sType = DUI_MSGTYPE_MENU;
    msg.pSender = window.GetTabSet().GetTabOption(index);
    window.Notify(msg);
    SetPopupMenuChooserForTesting(nullptr);
    Pump();
    return texts;
  }

  // The sidebar item's menu of the account, answered with its mute command; that entry's text.
  std::u16string SidebarMute(TestGameWnd& window, int account_id) {
    std::u16string text;
    SetPopupMenuChooserForTesting([&](const PopupMenuRequest& request) -> UINT_PTR {
      for (const PopupMenuItem& item : request.items) {
        if (item.id == CTrumpetCtrl::kMenuMute)
          text = item.text;
      }
      return CTrumpetCtrl::kMenuMute;
    });
    const HWND hwnd = window.GetHWND();
    RECT rc{};
    GetClientRect(hwnd, &rc);
    SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right, rc.bottom));
    window.GetPaintManager().UpdateLayout(rc);
    const RECT pos =
        window.Find(CDuiString(std::u16string(1, static_cast<char16_t>(u'0' + account_id))))
            ->GetPos();
    SendMessageW(hwnd, WM_RBUTTONUP, 0, MAKELPARAM(pos.left + 150, (pos.top + pos.bottom) / 2));
    SetPopupMenuChooserForTesting(nullptr);
    Pump();
    return text;
  }

  // Whether each tab's browser is muted and each tab button shows it, as "browser/button" pairs.
  static std::vector<std::string> Sound(TestGameWnd& window) {
    std::vector<std::string> sound;
    GameTabSet& tabs = window.GetTabSet();
    for (int i = 0; i < tabs.GetTabButtonCount(); ++i) {
      CTabOptionUI* option = tabs.GetTabOption(i);
      auto* browser = dynamic_cast<FakeBrowser*>(
          tabs.FindTabPage(option->GetTabTag().browser_id)->GetBrowser().get());
      auto* button = dynamic_cast<CContainerUI*>(option->GetParent());
      const bool mark = button->FindSubControl(u"TabMuteMark")->IsVisible();
      sound.push_back(std::string(browser->muted ? "muted" : "sound") + "/" +
                      (option->ShowsMuted() && mark ? "mark" : (mark ? "?" : "none")));
    }
    return sound;
  }
};

using Sounds = std::vector<std::string>;

TEST_F(AccountMuteTest, TheTabMenuMutesTheWholeAccountEverywhereAndTheAccountKeepsIt) {
  TestGameWnd& first = OpenWithTabs();
  TestGameWnd& second = Open(1);  // its first tab is account 1's too
  AnnounceAll();
  ASSERT_EQ(Sound(second), Sounds({"sound/none"}));

  EXPECT_EQ(TabMenu(first, 1, GameTabSet::kTabMenuMute),
            std::vector<std::u16string>{u"静音此账号"});
  EXPECT_EQ(Sound(first), Sounds({"sound/none", "muted/mark", "sound/none"}));
  EXPECT_EQ(Sound(second), Sounds({"muted/mark"})) << "another window's tab of the account";
  EXPECT_TRUE(TrumpetStore::FindTrumpet(1)->muted);
  EXPECT_FALSE(TrumpetStore::FindTrumpet(2)->muted);

  // A later tab of the account starts silent; so does one after a restart (the store is all).
  dynamic_cast<CTrumpetCtrl*>(second.Find(u"1"))->ShowOpened(false);
  AnnounceAll();
  EXPECT_EQ(Sound(second), Sounds({"muted/mark", "muted/mark"}));

  // A dismissed menu changes nothing; the menu now offers to unmute.
  EXPECT_EQ(TabMenu(first, 1, 0), std::vector<std::u16string>{u"取消静音此账号"});
  EXPECT_EQ(Sound(first), Sounds({"sound/none", "muted/mark", "sound/none"}));
  TabMenu(first, 1, GameTabSet::kTabMenuMute);
  EXPECT_EQ(Sound(first), Sounds({"sound/none", "sound/none", "sound/none"}));
  EXPECT_EQ(Sound(second), Sounds({"sound/none", "sound/none"}));
  EXPECT_FALSE(TrumpetStore::FindTrumpet(1)->muted);
}

TEST_F(AccountMuteTest, TheSidebarItemsMenuSwitchesTheAccountToo) {
  TestGameWnd& window = OpenWithTabs();
  EXPECT_EQ(SidebarMute(window, 2), u"静音此账号");
  EXPECT_EQ(Sound(window), Sounds({"sound/none", "sound/none", "muted/mark"}));
  EXPECT_TRUE(TrumpetStore::FindTrumpet(2)->muted);
  // An account without a tab is switched and kept all the same.
  EXPECT_EQ(SidebarMute(window, 4), u"静音此账号");
  EXPECT_TRUE(TrumpetStore::FindTrumpet(4)->muted);
  EXPECT_EQ(SidebarMute(window, 2), u"取消静音此账号");
  EXPECT_EQ(Sound(window), Sounds({"sound/none", "sound/none", "sound/none"}));
  EXPECT_FALSE(TrumpetStore::FindTrumpet(2)->muted);
}

TEST_F(AccountMuteTest, ATabWithoutAccountSwitchesAloneAndNothingIsStored) {
  TestGameWnd& window = OpenWithTabs();
  const std::string before =
      fs::exists(GetDataDirectory() + "/recordData/trumpet")
          ? std::to_string(fs::file_size(GetDataDirectory() + "/recordData/trumpet"))
          : "";
  EXPECT_EQ(TabMenu(window, 0, GameTabSet::kTabMenuMute),
            std::vector<std::u16string>{u"静音此标签"});
  EXPECT_EQ(Sound(window), Sounds({"muted/mark", "sound/none", "sound/none"}));
  for (const TrumpetAccount& account : TrumpetStore::ListTrumpets())
    EXPECT_FALSE(account.muted) << account.id;
  EXPECT_EQ(TabMenu(window, 0, GameTabSet::kTabMenuMute),
            std::vector<std::u16string>{u"取消静音此标签"});
  EXPECT_EQ(Sound(window), Sounds({"sound/none", "sound/none", "sound/none"}));
  EXPECT_EQ(std::to_string(fs::file_size(GetDataDirectory() + "/recordData/trumpet")), before);
}

TEST_F(AccountMuteTest, AListThatCannotBeWrittenStillSilencesTheAccountAndSaysItIsNotKept) {
  TestGameWnd& window = OpenWithTabs();
  const std::string lock = GetDataDirectory() + "/recordData/trumpet:lock";
  fs::remove(lock);
  ASSERT_TRUE(fs::create_directory(lock));
  TabMenu(window, 2, GameTabSet::kTabMenuMute);
  EXPECT_EQ(Sound(window), Sounds({"sound/none", "sound/none", "muted/mark"}));
  EXPECT_EQ(window.failures, std::vector<std::u16string>{CCefGameWnd::kMuteFailedText});
  EXPECT_FALSE(TrumpetStore::FindTrumpet(2)->muted);
  // The tab offers what it shows: the next choice gives the sound back.
  EXPECT_EQ(TabMenu(window, 2, GameTabSet::kTabMenuMute),
            std::vector<std::u16string>{u"取消静音此账号"});
  EXPECT_EQ(Sound(window), Sounds({"sound/none", "sound/none", "sound/none"}));
}

}  // namespace
}  // namespace kelvo::ui_test
