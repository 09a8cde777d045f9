// Game windows over the real engine on a display of their own, with pages from a loopback server:
// account tabs keep their cookies apart, and the game window with three tabs and the account dialog
// are photographed (game_window_tabs.png, game_account_dialog.png in the build folder).
#include <gdk/gdk.h>
#include <glib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/engine/cef_app.h"
#include "platform/engine/cef_browser.h"
#include "platform/skin/paint_manager_ui.h"
#include "src/browser/browser_event_router.h"
#include "src/browser/game_window_registry.h"
#include "src/data/trumpet_store.h"
#include "src/ui/cef_game_wnd.h"
#include "src/ui/modify_account_wnd.h"
#include "tests/platform/engine/webkit/loopback_server.h"

namespace {

bool WaitFor(const std::function<bool()>& done, int timeout_ms = 20000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (!g_main_context_iteration(nullptr, FALSE))
      g_usleep(2000);
  }
  return true;
}

void RunFor(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  WaitFor([&] { return std::chrono::steady_clock::now() > until; }, ms + 1000);
}

// The window's client area from the screen, saved as PNG under `name`.
void Photograph(HWND hwnd, const char* name) {
  RECT rc{};
  GetClientRect(hwnd, &rc);
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), origin.x, origin.y,
                                               rc.right, rc.bottom);
  ASSERT_NE(shot, nullptr);
  gdk_pixbuf_save(shot, name, "png", nullptr, nullptr);
  g_object_unref(shot);
}

using kelvo::engine::test::LoopbackServer;
using kelvo::engine::test::Response;

// The page shows its cookie (or "none") as its title; the session cookie is set from the test.
const char kGamePage[] =
    "<html><head><script>document.title = document.cookie || 'none';</script></head>"
    "<body style='background:#2a7efa;color:white;font:40px sans-serif'>game</body></html>";

class GameDisplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gchar* dir = g_dir_make_tmp("kelvo-game-display-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    root_ = dir;
    g_free(dir);
    setenv("XDG_DATA_HOME", (root_ + "/share").c_str(), 1);
    CPaintManagerUI::SetResourcePath(KELVO_SKIN_DIR);
    CefSettings settings;
    settings.no_sandbox = 1;
    settings.multi_threaded_message_loop = 1;
    settings.web_extension_directory = root_ + "/no-extension";
    ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
  }
  static void TearDownTestSuite() {
    CefShutdown();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  void SetUp() override {
    server_.Serve("/game", Response::Html(kGamePage));
    kelvo::TrumpetStore::SeedTrumpetList();
    CBrowserEventRouter::Get().SetCurrentTabSet(&main_set_);
    window_ = std::make_unique<CCefGameWnd>(&registry_, -1);
    registry_.AddGameWnd(window_.get());
    window_->SetGameUrl(CDuiString::FromUtf8(server_.Url("/game")));
    ASSERT_NE(
        window_->Create(nullptr, u"Kelvo游戏盒子", CCefGameWnd::kStyle, CCefGameWnd::kExStyle),
        nullptr);
  }
  void TearDown() override {
    window_->CloseWindow();
    WaitFor([&] { return !IsWindow(window_->GetHWND()); }, 5000);
    RunFor(300);
    window_.reset();
    CBrowserEventRouter::Get().RemoveTabSet(&main_set_);
  }

  CZURErudavuUI* Page(int index) {
    return dynamic_cast<CZURErudavuUI*>(window_->GetTabSet().GetTabPages()->GetItemAt(index));
  }
  std::u16string Caption(int index) {
    CTabOptionUI* option = window_->GetTabSet().GetTabOption(index);
    return option != nullptr ? option->GetText().str() : u"";
  }
  void OpenAccount(const char16_t* id) {
    auto* item = dynamic_cast<CTrumpetCtrl*>(window_->GetPaintManager().FindControl(id));
    ASSERT_NE(item, nullptr);
    item->ShowOpened(false);
  }

  static std::string root_;
  LoopbackServer server_;
  CGameWindowRegistry registry_;
  GameTabSet main_set_;
  std::unique_ptr<CCefGameWnd> window_;
};
std::string GameDisplayTest::root_;

TEST_F(GameDisplayTest, AccountTabsKeepTheirCookiesApart) {
  OpenAccount(u"1");
  OpenAccount(u"2");
  ASSERT_TRUE(WaitFor([&] {
    return window_->GetTabSet().GetTabButtonCount() == 3 && Caption(0) == u"none" &&
           Caption(1) == u"小号1 | none" && Caption(2) == u"小号2 | none";
  })) << "captions: "
      << CDuiString(Caption(1).c_str()).ToUtf8();

  // A cookie set in account 1's tab is absent from account 2's.
  Page(1)->GetBrowser()->GetMainFrame()->ExecuteJavaScript(
      "document.cookie = 'who=one; max-age=3600'; location.reload();", "", 0);
  ASSERT_TRUE(WaitFor([&] { return Caption(1) == u"小号1 | who=one"; }));
  Page(2)->GetBrowser()->Reload();
  Page(0)->GetBrowser()->Reload();
  RunFor(1500);
  EXPECT_EQ(Caption(2), u"小号2 | none");
  EXPECT_EQ(Caption(0), u"none");
  Photograph(window_->GetHWND(), "game_window_tabs.png");
}

TEST_F(GameDisplayTest, TheAccountDialogOverItsGameWindow) {
  CModifyAccountWnd dialog(1);
  ASSERT_NE(dialog.Create(window_->GetHWND(), u"游戏管理", CModifyAccountWnd::kStyle,
                          CModifyAccountWnd::kExStyle),
            nullptr);
  dialog.CenterWindow();
  ::ShowWindow(dialog.GetHWND(), SW_SHOWNORMAL);
  RunFor(1500);
  Photograph(dialog.GetHWND(), "game_account_dialog.png");
  dialog.Close(0);
  WaitFor([&] { return !IsWindow(dialog.GetHWND()); }, 3000);
}

}  // namespace
