// What the game-window tests share: the window tests' set-up, the lobby's registry, the main
// window's (empty) tab set as the first current set, and game windows opened without a modal loop
// so that a test can drive several at once.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/desktop/audio_session.h"
#include "src/browser/browser_event_router.h"
#include "src/browser/game_window_registry.h"
#include "src/ui/cef_game_wnd.h"
#include "tests/ui/ui_test_env.h"

namespace kelvo::ui_test {

using kelvo::engine::fake::FakeBrowser;

class TestGameWnd : public CCefGameWnd {
 public:
  using CCefGameWnd::CCefGameWnd;
  int clean_up_boxes = 0;
  bool show_real_box = false;
  std::vector<std::u16string> failures;  // what ShowTrumpetFailure told the user

  // A click on a control of the layout, as the paint manager reports it.
  void Click(CControlUI* control) {
    ASSERT_NE(control, nullptr);
    TNotifyUI msg;
    msg.sType = DUI_MSGTYPE_CLICK;
    msg.pSender = control;
    Notify(msg);
  }
  void Click(LPCTSTR name) { Click(GetPaintManager().FindControl(name)); }
  bool SidebarPending() const { return AccountListPending(); }
  CControlUI* Find(LPCTSTR name) { return GetPaintManager().FindControl(name); }

 protected:
  void ShowCleanUpDone() override {
    ++clean_up_boxes;
    if (show_real_box)
      CCefGameWnd::ShowCleanUpDone();
  }
  void ShowTrumpetFailure(const char16_t* text) override { failures.emplace_back(text); }
};

class GameWindowTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    kelvo::win::ProcessAudioSession::SetMute(false);
    CBrowserEventRouter::Get().SetCurrentTabSet(&main_set_);
  }
  void TearDown() override {
    for (auto& window : windows_) {
      if (IsWindow(window->GetHWND()))
        DestroyWindow(window->GetHWND());
    }
    Pump();
    windows_.clear();
    CBrowserEventRouter::Get().RemoveTabSet(&main_set_);
    UiTest::TearDown();
  }

  // A game window for `url`, registered and created as the lobby host opens one.
  TestGameWnd& Open(int initial_account_id, const char16_t* url = u"https://game.example/start") {
    windows_.push_back(std::make_unique<TestGameWnd>(&registry_, initial_account_id));
    TestGameWnd& window = *windows_.back();
    registry_.AddGameWnd(&window);
    window.SetGameUrl(url);
    EXPECT_NE(window.Create(nullptr, u"Kelvo游戏盒子", CCefGameWnd::kStyle, CCefGameWnd::kExStyle),
              nullptr);
    Pump();
    // At a first start the window's sidebar fills once the new account list is on disk, which
    // its own thread writes: the loop runs until it did, as it would for the user.
    for (int i = 0; i < 1000 && window.SidebarPending(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      Pump();
    }
    EXPECT_FALSE(window.SidebarPending()) << "the first account list never landed";
    return window;
  }

  // The engine made the browser: its view in the tab's window, announced to the client.
  static void Announce(FakeBrowser& browser) {
    static const bool registered = [] {
      WNDCLASSEXW wc;
      wc.lpfnWndProc = DefWindowProcW;
      wc.lpszClassName = u"KelvoGameTestView";
      return RegisterClassExW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    browser.window =
        CreateWindowExW(0, u"KelvoGameTestView", u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                        browser.window_info.parent_window, nullptr, nullptr, nullptr);
    FakeEngine::Get().AfterCreated(browser);
    Pump();
  }
  // Announces every browser not announced yet, in creation order.
  static void AnnounceAll() {
    for (auto& browser : FakeEngine::Get().browsers) {
      if (browser->window == nullptr)
        Announce(*browser);
    }
  }

  static std::vector<std::u16string> Captions(TestGameWnd& window) {
    std::vector<std::u16string> captions;
    GameTabSet& tabs = window.GetTabSet();
    for (int i = 0; i < tabs.GetTabButtonCount(); ++i)
      captions.push_back(tabs.GetTabOption(i)->GetText().str());
    return captions;
  }

  CGameWindowRegistry registry_;
  GameTabSet main_set_;
  std::vector<std::unique_ptr<TestGameWnd>> windows_;
};

}  // namespace kelvo::ui_test
