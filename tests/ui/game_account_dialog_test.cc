// The sidebar item's mouse handling and menu, and the account dialog's checks, over headless
// windows.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/skin/option_ui.h"
#include "platform/win/windows/menu_chooser.h"
#include "src/data/data_directory.h"
#include "src/data/trumpet_store.h"
#include "src/ui/modify_account_wnd.h"
#include "tests/ui/game_test_env.h"

namespace kelvo::ui_test {
namespace {

// The dialog with its message boxes recorded instead of shown.
class TestAccountDialog : public CModifyAccountWnd {
 public:
  using CModifyAccountWnd::CModifyAccountWnd;
  // Texts in call order. A refused click adds its own entry, so the vector shows both which check
  // stopped the form and how often.
  std::vector<std::u16string> messages;
  void Set(LPCTSTR name, LPCTSTR text) { GetPaintManager().FindControl(name)->SetText(text); }
  COptionUI* AutoLogin() {
    return dynamic_cast<COptionUI*>(GetPaintManager().FindControl(u"start_game_option"));
  }

 protected:
  void ShowCheckMessage(const char16_t* text) override { messages.emplace_back(text); }
};

class AccountDialogTest : public GameWindowTest {
 protected:
  TestAccountDialog& OpenDialog(int id) {
    dialog_ = std::make_unique<TestAccountDialog>(id);
    EXPECT_NE(dialog_->Create(nullptr, u"游戏管理", CModifyAccountWnd::kStyle,
                              CModifyAccountWnd::kExStyle),
              nullptr);
    return *dialog_;
  }
  // Clicks a button of the dialog and lets the close arrive (a save's after the store, which works
  // off the window thread, has answered); the modal result, -1 while open.
  int Click(LPCTSTR name) {
    TNotifyUI msg;
    msg.sType = DUI_MSGTYPE_CLICK;
    msg.pSender = dialog_->GetPaintManager().FindControl(name);
    dialog_->Notify(msg);
    for (int i = 0; i < 1000 && dialog_->IsSaving(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      MSG other;
      while (PeekMessageW(&other, dialog_->GetHWND(), WM_USER, 0x7FFF, PM_REMOVE))
        DispatchMessageW(&other);
    }
    MSG posted;
    while (PeekMessageW(&posted, dialog_->GetHWND(), WM_CLOSE, WM_CLOSE, PM_REMOVE)) {
      const int result = static_cast<int>(posted.wParam);
      DispatchMessageW(&posted);
      return result;
    }
    return -1;
  }
  std::unique_ptr<TestAccountDialog> dialog_;
};

// The form is completed one field at a time, and each refused click names only the first field
// still missing: with nickname and account both empty, the first click reports the nickname alone.
// Three refusals therefore give exactly three messages.
TEST_F(AccountDialogTest, ChecksInOrderAndStoresOnlyACompleteForm) {
  TrumpetStore::SeedTrumpetList();
  TestAccountDialog& dialog = OpenDialog(2);
  EXPECT_EQ(dialog.GetPaintManager().FindControl(u"nickname_edit")->GetText(),
            CDuiString(u"小号2"));
  dialog.Set(u"nickname_edit", u"");
  dialog.Set(u"account_edit", u"");
  EXPECT_EQ(Click(u"ok_btn"), -1);
  dialog.Set(u"nickname_edit", u" ");  // a space is content
  EXPECT_EQ(Click(u"ok_btn"), -1);
  dialog.Set(u"account_edit", u"player");
  EXPECT_EQ(Click(u"ok_btn"), -1);
  EXPECT_EQ(dialog.messages,
            (std::vector<std::u16string>{u"请填写昵称", u"请填写账号", u"请填写密码"}));
  // Read before the successful click: by now the edit holds a space, so the old nickname shows
  // that the refused clicks wrote nothing.
  EXPECT_EQ(TrumpetStore::FindTrumpet(2)->nickname, "小号2");

  dialog.Set(u"password_edit", u"secret");
  dialog.AutoLogin()->Selected(true);
  EXPECT_EQ(Click(u"ok_btn"), 1);
  const auto stored = TrumpetStore::FindTrumpet(2);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->nickname, " ");
  EXPECT_EQ(stored->account, "player");
  EXPECT_EQ(stored->password, "secret");
  EXPECT_TRUE(stored->auto_login);
}

// The stored password may need the desktop's keyring, which may ask the user: it is read off the
// window thread. The form shows at once, the password follows, and a save asked for before it came
// waits for it, so the stored password is kept rather than refused as missing.
TEST_F(AccountDialogTest, TheStoredPasswordFollowsAndASaveWaitsForIt) {
  ASSERT_EQ(TrumpetStore::SaveTrumpetEdit(1, u"Bob", u"bob", u"pw-bob", true), 1);
  TestAccountDialog& dialog = OpenDialog(1);
  EXPECT_EQ(dialog.GetPaintManager().FindControl(u"nickname_edit")->GetText(), CDuiString(u"Bob"));
  EXPECT_EQ(dialog.GetPaintManager().FindControl(u"account_edit")->GetText(), CDuiString(u"bob"));
  EXPECT_TRUE(dialog.AutoLogin()->IsSelected());
  ASSERT_TRUE(dialog.IsLoadingPassword());
  dialog.Set(u"nickname_edit", u"Robert");
  EXPECT_EQ(Click(u"ok_btn"), 1);
  EXPECT_TRUE(dialog.messages.empty());
  const auto stored = TrumpetStore::FindTrumpet(1);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->nickname, "Robert");
  EXPECT_EQ(stored->password, "pw-bob");
}

TEST_F(AccountDialogTest, CancelAndCloseStoreNothing) {
  TrumpetStore::SeedTrumpetList();
  // Each round opens a new dialog on account 1, so the second button starts from the stored
  // nickname again. Both end with 0, where a successful ok_btn ends with 1.
  for (const char16_t* button : {u"cancel_btn", u"close_btn"}) {
    TestAccountDialog& dialog = OpenDialog(1);
    dialog.Set(u"nickname_edit", u"changed");
    EXPECT_EQ(Click(button), 0);
    EXPECT_EQ(TrumpetStore::FindTrumpet(1)->nickname, "小号1");
  }
}

TEST_F(AccountDialogTest, AnAccountDeletedMeanwhileIsStoredAgainUnderANewId) {
  TrumpetStore::SeedTrumpetList();
  TestAccountDialog& dialog = OpenDialog(5);
  // The account goes after the dialog has read it, so the nickname is still in its edit and only
  // account and password have to be filled in.
  ASSERT_TRUE(TrumpetStore::RemoveTrumpet(5));
  dialog.Set(u"account_edit", u"a");
  dialog.Set(u"password_edit", u"p");
  EXPECT_EQ(Click(u"ok_btn"), 1);
  EXPECT_EQ(dialog.GetAccountId(), 5);  // the next free id is 5 again
  EXPECT_EQ(TrumpetStore::FindTrumpet(5)->account, "a");
}

TEST_F(AccountDialogTest, SidebarItemsTakeRawClicksAndTheirMenu) {
  TestGameWnd& window = Open(-1);
  auto* item = dynamic_cast<CTrumpetCtrl*>(window.Find(u"2"));
  ASSERT_NE(item, nullptr);
  const HWND hwnd = window.GetHWND();
  RECT rc{};
  GetClientRect(hwnd, &rc);
  SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right, rc.bottom));
  window.GetPaintManager().UpdateLayout(rc);
  const RECT pos = item->GetPos();
  ASSERT_GT(pos.bottom, pos.top);
  const LPARAM inside = MAKELPARAM(pos.left + 150, (pos.top + pos.bottom) / 2);

  SendMessageW(hwnd, WM_MOUSEMOVE, 0, inside);
  EXPECT_EQ(item->GetBkColor(), CTrumpetCtrl::kHoverColor);
  const size_t before = FakeEngine::Get().browsers.size();
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pos.left + 40, pos.top + 5));
  EXPECT_TRUE(item->IsOpened());
  EXPECT_EQ(item->GetBkColor(), CTrumpetCtrl::kOpenedColor);
  ASSERT_EQ(FakeEngine::Get().browsers.size(), before + 1);
  EXPECT_EQ(FakeEngine::Get().Last()->storage, GetDataDirectory() + "/cacheData/2");
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pos.left + 40, pos.top + 5));
  EXPECT_EQ(FakeEngine::Get().browsers.size(), before + 1);  // an opened item opens no second tab

  // The menu's "删除账号" removes the account from the file and the item from the sidebar.
  std::vector<std::u16string> texts;
  SetPopupMenuChooserForTesting([&](const PopupMenuRequest& request) -> UINT_PTR {
    for (const PopupMenuItem& entry : request.items)
      texts.push_back(entry.text);
    return CTrumpetCtrl::kMenuDelete;
  });
  SendMessageW(hwnd, WM_RBUTTONUP, 0, inside);
  SetPopupMenuChooserForTesting(nullptr);
  Pump();
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"修改账号", u"删除账号", u"清除缓存",
                                                u"静音此账号", u"休眠此账号"}));
  EXPECT_FALSE(TrumpetStore::FindTrumpet(2).has_value());
  EXPECT_EQ(window.Find(u"2"), nullptr);
}

}  // namespace
}  // namespace kelvo::ui_test
