// What the display tests of one game window over the real engine share: the engine started once
// per test program with the skin, a page server, the main window's tab set as the first current
// one, and a game window opened on the server's "/game" page as the lobby opens one, closed again
// after each test.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/skin/paint_manager_ui.h"
#include "platform/win/windows/menu_chooser.h"
#include "src/browser/browser_event_router.h"
#include "src/browser/game_window_registry.h"
#include "src/data/trumpet_store.h"
#include "src/ui/cef_game_wnd.h"
#include "src/ui/trumpet_ctrl.h"
#include "tests/support/display/loopback_server.h"
#include "tests/support/display/main_loop.h"
#include "tests/support/display/test_engine.h"

namespace kelvo::ui_test {

class GameWindowDisplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    engine_ = std::make_unique<kelvo::test::TestEngine>("kelvo-game-window");
    ASSERT_TRUE(engine_->started());
    CPaintManagerUI::SetResourcePath(KELVO_SKIN_DIR);
  }
  static void TearDownTestSuite() { engine_.reset(); }

  // Serves `game_page` at "/game" and opens the game window on it, with the default accounts.
  void OpenGameWindow(const std::string& game_page) {
    server_.Serve("/game", kelvo::test::Response::Html(game_page));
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
    if (window_) {
      window_->CloseWindow();
      kelvo::test::WaitFor([&] { return !IsWindow(window_->GetHWND()); }, 5000);
      kelvo::test::RunFor(300);
      window_.reset();
    }
    CBrowserEventRouter::Get().RemoveTabSet(&main_set_);
  }

  GameTabSet& Tabs() { return window_->GetTabSet(); }
  // Opens a tab for the account of sidebar item `id`, as its click does.
  void OpenAccount(const char16_t* id) {
    auto* item = dynamic_cast<CTrumpetCtrl*>(window_->GetPaintManager().FindControl(id));
    ASSERT_NE(item, nullptr);
    item->ShowOpened(false);
  }

  // Clicks tab button i with the real pointer's `button`; a menu is answered with `command`.
  void ClickTab(int index, int button, UINT command = 0) {
    int menus = 0;
    SetPopupMenuChooserForTesting([&](const PopupMenuRequest&) -> UINT_PTR {
      ++menus;
      return command;
    });
    CControlUI* option = Tabs().GetTabOption(index);
    ASSERT_NE(option, nullptr);
    ASSERT_TRUE(kelvo::test::WaitFor([&] { return !IsRectEmpty(&option->GetPos()); }, 5000));
    const RECT& pos = option->GetPos();
    POINT at{pos.left + 20, (pos.top + pos.bottom) / 2};
    ClientToScreen(window_->GetHWND(), &at);
    ASSERT_TRUE(
        kelvo::test::RunProgram({"xdotool", "mousemove", std::to_string(at.x), std::to_string(at.y),
                                 "sleep", "0.1", "click", std::to_string(button)}));
    if (command != 0) {
      ASSERT_TRUE(kelvo::test::WaitFor([&] { return menus == 1; }, 5000));
    }
    SetPopupMenuChooserForTesting(nullptr);
    kelvo::test::RunFor(100);
  }

  inline static std::unique_ptr<kelvo::test::TestEngine> engine_;
  kelvo::test::LoopbackServer server_;
  CGameWindowRegistry registry_;
  GameTabSet main_set_;
  std::unique_ptr<CCefGameWnd> window_;
};

}  // namespace kelvo::ui_test
