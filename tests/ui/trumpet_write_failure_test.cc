// When the account list cannot be written (its lock is a folder or a symlink loop, the list is a
// symlink loop, a file stands where the record folder belongs), the sidebar's add, move and delete
// and the account dialog's save tell the user in the dialog's way and change nothing, over
// headless windows.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "src/data/data_directory.h"
#include "src/data/trumpet_store.h"
#include "src/ui/modify_account_wnd.h"
#include "tests/ui/game_test_env.h"

namespace kelvo::ui_test {
namespace {

namespace fs = std::filesystem;

std::string RecordFolderPath() {
  return GetDataDirectory() + "/recordData";
}

struct BrokenStore {
  const char* name;
  std::function<void()> do_break;
  bool list_readable;  // the accounts stored before can still be read
};

std::vector<BrokenStore> BrokenStores() {
  return {
      {"lock is a folder",
       [] {
         fs::remove(RecordFolderPath() + "/trumpet:lock");
         ASSERT_TRUE(fs::create_directory(RecordFolderPath() + "/trumpet:lock"));
       },
       true},
      {"lock is a symlink loop",
       [] {
         const std::string lock = RecordFolderPath() + "/trumpet:lock";
         fs::remove(lock);
         ASSERT_EQ(symlink("trumpet:lock", lock.c_str()), 0);
       },
       true},
      {"list is a symlink loop",
       [] {
         const std::string list = RecordFolderPath() + "/trumpet";
         fs::remove(list);
         ASSERT_EQ(symlink("trumpet", list.c_str()), 0);
       },
       false},
      {"record folder is a file",
       [] {
         fs::remove_all(RecordFolderPath());
         std::ofstream(RecordFolderPath()) << "x";
       },
       false},
  };
}

class TestAccountDialog : public CModifyAccountWnd {
 public:
  using CModifyAccountWnd::CModifyAccountWnd;
  std::vector<std::u16string> messages;
  void Set(LPCTSTR name, LPCTSTR text) { GetPaintManager().FindControl(name)->SetText(text); }
  // Saves and lets the store's answer arrive: it works off the window thread.
  void SaveAndWait() {
    SaveAccount();
    for (int i = 0; i < 1000 && (IsSaving() || IsLoadingPassword()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      MSG other;
      while (PeekMessageW(&other, GetHWND(), WM_USER, 0x7FFF, PM_REMOVE))
        DispatchMessageW(&other);
    }
  }

 protected:
  void ShowCheckMessage(const char16_t* text) override { messages.emplace_back(text); }
};

class TrumpetWriteFailureTest : public GameWindowTest {
 protected:
  void TearDown() override {
    // Leave a folder the fixture can remove.
    std::error_code ignored;
    fs::remove_all(RecordFolderPath(), ignored);
    GameWindowTest::TearDown();
  }
};

TEST_F(TrumpetWriteFailureTest, TheStoreAnswersEveryWriteAsFailed) {
  for (const BrokenStore& c : BrokenStores()) {
    SCOPED_TRACE(c.name);
    fs::remove_all(RecordFolderPath());
    TrumpetStore::SeedTrumpetList();
    ASSERT_EQ(TrumpetStore::ListTrumpets().size(), 5U);
    c.do_break();
    EXPECT_EQ(TrumpetStore::SaveTrumpetEdit(2, u"n", u"a", u"p", false), -1);
    EXPECT_EQ(TrumpetStore::AppendNewDefaultTrumpet(), -1);
    EXPECT_EQ(TrumpetStore::RecordPrimaryTrumpet("user", "pw", true), -1);
    EXPECT_EQ(TrumpetStore::ListTrumpets().size(), c.list_readable ? 5U : 0U);
  }
}

TEST_F(TrumpetWriteFailureTest, TheDialogStaysOpenSaysSoAndChangesNothing) {
  for (const BrokenStore& c : BrokenStores()) {
    SCOPED_TRACE(c.name);
    fs::remove_all(RecordFolderPath());
    TrumpetStore::SeedTrumpetList();
    TestAccountDialog dialog(2);
    ASSERT_NE(
        dialog.Create(nullptr, u"游戏管理", CModifyAccountWnd::kStyle, CModifyAccountWnd::kExStyle),
        nullptr);
    c.do_break();
    dialog.Set(u"nickname_edit", u"新名字");
    dialog.Set(u"account_edit", u"player");
    dialog.Set(u"password_edit", u"secret");
    dialog.SaveAndWait();
    EXPECT_FALSE(dialog.IsSaving());
    EXPECT_EQ(dialog.messages, std::vector<std::u16string>{CModifyAccountWnd::kSaveFailedText});
    // Still open: no close was posted, and the form keeps what was typed.
    MSG posted;
    EXPECT_FALSE(PeekMessageW(&posted, dialog.GetHWND(), WM_CLOSE, WM_CLOSE, PM_NOREMOVE));
    EXPECT_EQ(dialog.GetPaintManager().FindControl(u"password_edit")->GetText(),
              CDuiString(u"secret"));
    EXPECT_EQ(dialog.GetAccountId(), 2);
    EXPECT_TRUE(dialog.GetSavedNickname().IsEmpty());
    const auto stored = TrumpetStore::FindTrumpet(2);
    EXPECT_EQ(stored.has_value(), c.list_readable);
    if (stored) {
      EXPECT_EQ(stored->nickname, "小号2");
      EXPECT_TRUE(stored->account.empty());
    }
    DestroyWindow(dialog.GetHWND());
    Pump();
  }
}

TEST_F(TrumpetWriteFailureTest, TheAddButtonAndTheArrowsSaySoAndChangeNothing) {
  for (const BrokenStore& c : BrokenStores()) {
    SCOPED_TRACE(c.name);
    fs::remove_all(RecordFolderPath());
    TrumpetStore::SeedTrumpetList();
    // The last account is the window's first: the add button needs a new account.
    TestGameWnd& window = Open(5);
    auto* list = dynamic_cast<CContainerUI*>(window.Find(u"trumpet_list"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 5);
    c.do_break();
    const size_t browsers = FakeEngine::Get().browsers.size();
    window.Click(u"add_trumpet_account");
    EXPECT_EQ(window.failures, std::vector<std::u16string>{CCefGameWnd::kAddFailedText});
    EXPECT_EQ(list->GetCount(), 5);
    EXPECT_EQ(FakeEngine::Get().browsers.size(), browsers);

    // A move the store could not write is taken back. Where the list cannot be read at all, the
    // store holds neither account, and the sidebar keeps its own order as for deleted ones.
    window.failures.clear();
    window.MoveTrumpetUp(3);
    window.MoveTrumpetDown(1);
    std::vector<std::u16string> order;
    for (int i = 0; i < list->GetCount(); ++i)
      order.push_back(list->GetItemAt(i)->GetName().str());
    if (c.list_readable) {
      EXPECT_EQ(order, (std::vector<std::u16string>{u"1", u"2", u"3", u"4", u"5"}));
      EXPECT_EQ(window.failures, (std::vector<std::u16string>{CCefGameWnd::kMoveFailedText,
                                                              CCefGameWnd::kMoveFailedText}));
    } else {
      EXPECT_EQ(order, (std::vector<std::u16string>{u"3", u"1", u"2", u"4", u"5"}));
      EXPECT_TRUE(window.failures.empty());
    }
    DestroyWindow(window.GetHWND());
    Pump();
  }
}

// Finds the first top-level window titled `title` and closes it, from a thread of its own (the
// box runs a modal loop on the test's thread); remembers the box's owner.
class BoxCloser {
 public:
  explicit BoxCloser(const char16_t* title)
      : thread_([this, title](std::stop_token stop) {
          const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
          while (!stop.stop_requested() && std::chrono::steady_clock::now() < give_up) {
            if (const HWND box = FindWindowW(nullptr, title)) {
              owner_ = GetWindow(box, GW_OWNER);
              PostMessageW(box, WM_CLOSE, 0, 0);
              return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
        }) {}
  // The owner of the box it closed; null when it saw none.
  HWND Finish() {
    thread_.request_stop();
    thread_.join();
    return owner_;
  }

 private:
  HWND owner_ = nullptr;
  std::jthread thread_;
};

TEST_F(TrumpetWriteFailureTest, TheDeleteMenuSaysSoAndKeepsTheAccount) {
  for (const BrokenStore& c : BrokenStores()) {
    SCOPED_TRACE(c.name);
    fs::remove_all(RecordFolderPath());
    TrumpetStore::SeedTrumpetList();
    TestGameWnd& window = Open(-1);
    auto* item = dynamic_cast<CTrumpetCtrl*>(window.Find(u"3"));
    ASSERT_NE(item, nullptr);
    c.do_break();
    BoxCloser user(CModifyAccountWnd::kCheckCaption);
    item->DeleteTrumpet();
    Pump();
    // Where the list cannot be read, the account may have gone: nothing to say then.
    EXPECT_EQ(user.Finish(), c.list_readable ? window.GetHWND() : nullptr);
    EXPECT_EQ(window.Find(u"3"), item);
    EXPECT_EQ(TrumpetStore::FindTrumpet(3).has_value(), c.list_readable);
    DestroyWindow(window.GetHWND());
    Pump();
  }
}

}  // namespace
}  // namespace kelvo::ui_test
