// The main window's global hotkeys on a real X display: bound the way the lobby page binds them
// (the "updatehotkey" command's UpdateHotkey, which posts WM_SET_HOTKEY to the main window) and
// pressed through the X server's test extension, as a user's keyboard would.
#include <glib.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/skin/paint_manager_ui.h"
#include "platform/win/windows/winuser.h"
#include "src/browser/cef_single_browser_ui.h"
#include "src/browser/game_event_manager.h"
#include "src/browser/hotkey_binding.h"
#include "src/ui/main_wnd.h"
#include "tests/support/engine_fake/fake_engine.h"

namespace {

using kelvo::engine::fake::FakeEngine;

// Drains the thread's window messages first, then whatever GLib has ready, and blocks on neither.
// The cap of 1000 keeps messages that post further messages from holding the test here for good.
void Pump() {
  MSG msg;
  for (int i = 0; i < 1000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// The condition is checked before the clock and before any pumping, so one that already holds
// returns true at once, even with a timeout of 0. A condition that never holds makes this a plain
// wait that keeps dispatching.
bool WaitFor(const std::function<bool()>& done, int timeout_ms = 5000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    // The windows belong to this thread, so their messages are handled only while it pumps;
    // sleeping alone would never bring the change about.
    Pump();
    g_usleep(5000);
  }
  return true;
}

// Presses keys through the X server's test extension.
void Press(const std::string& keys) {
  // The text goes to the shell unquoted, so pass only plain key names joined by "+". A failed
  // assertion here leaves this helper, not the calling test.
  const std::string command = "xdotool key " + keys;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class TestMainWnd : public CMainWnd {
 public:
  HWND Create() { return CWindowWnd::Create(nullptr, u"Kelvo游戏盒子", 0x12CF0000, 0x10); }

 protected:
  void SendCloseReport() override {}
};

// A game window as the main window's actions see it: a plain top-level window of its own.
class PlainGameWnd : public CGameWndEvent {
 public:
  PlainGameWnd() {
    // A class name can be registered only once per process, and a test makes several of these
    // windows, so the static runs the registration for the first one alone.
    static const bool registered = [] {
      WNDCLASSEXW wc{};
      wc.lpfnWndProc = DefWindowProcW;
      wc.lpszClassName = u"KelvoHotkeyTestGame";
      return RegisterClassExW(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    hwnd_ = CreateWindowExW(0, u"KelvoHotkeyTestGame", u"game", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                            50, 50, 300, 200, nullptr, nullptr, nullptr, nullptr);
  }
  ~PlainGameWnd() override {
    if (IsWindow(hwnd_))
      DestroyWindow(hwnd_);
  }
  HWND GetGameHwnd() const override { return hwnd_; }
  void AddTabButton(int) override {}
  bool OnTabPageLoaded(int) override { return false; }
  void UpdateTabCaption(int, const CefString&) override {}
  void OpenPopupTab(int, const CefString&) override {}
  void CloseTab(int, int) override {}
  void ReloadSelectedTab() override {}
  void CloseGameWnd(UINT) override {}
  void ToggleFullScreen() override {}
  void OneKeyClean() override {}
  void SwitchToNextTab() override {}
  void OpenNewTab() override {}

 private:
  HWND hwnd_ = nullptr;
};

class MainWndHotkeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // TearDown still runs after a skip, so it has to cope with a null window_.
    if (std::getenv("DISPLAY") == nullptr)
      GTEST_SKIP() << "needs an X display";
    FakeEngine::Get().Reset();
    gchar* dir = g_dir_make_tmp("kelvo-hotkey-test-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    root_ = dir;
    g_free(dir);
    // Set before the window is created, so that data looked up through this variable lands in the
    // temporary folder.
    setenv("XDG_DATA_HOME", (root_ + "/share").c_str(), 1);
    CPaintManagerUI::ResetResources();
    CPaintManagerUI::SetResourcePath(KELVO_SKIN_DIR);
    window_ = std::make_unique<TestMainWnd>();
    ASSERT_NE(window_->Create(), nullptr);
    ShowWindow(window_->GetHWND(), SW_SHOWNORMAL);
    Pump();
  }
  void TearDown() override {
    window_.reset();
    Pump();
    FakeEngine::Get().Reset();
    CPaintManagerUI::ResetResources();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  CGameWindowRegistry& Registry() { return *window_->GetLobbyBrowser()->GetHostWnd(); }

  std::string root_;
  std::unique_ptr<TestMainWnd> window_;
};

TEST_F(MainWndHotkeyTest, TheBossKeyHidesAndShowsEveryWindow) {
  PlainGameWnd first, second;
  Registry().AddGameWnd(&first);
  Registry().AddGameWnd(&second);
  const HWND windows[] = {window_->GetHWND(), first.GetGameHwnd(), second.GetGameHwnd()};
  // Not a simple opposite: with two windows hidden and one still shown, both all_visible(true) and
  // all_visible(false) give false, so a wait ends only when the last window has followed.
  auto all_visible = [&](bool visible) {
    for (HWND hwnd : windows) {
      if ((IsWindowVisible(hwnd) != FALSE) != visible)
        return false;
    }
    return true;
  };
  ASSERT_TRUE(all_visible(true));

  ASSERT_TRUE(kelvo::hotkey::UpdateHotkey("隐藏游戏", "ctrl + shift + F9", window_->GetHWND()));
  // The binding is only posted, so it must be dispatched before the key is pressed.
  Pump();
  Press("ctrl+shift+F9");
  EXPECT_TRUE(WaitFor([&] { return all_visible(false); }));
  Press("ctrl+shift+F9");
  EXPECT_TRUE(WaitFor([&] { return all_visible(true); }));

  // Binding the action again replaces its key: the old one does nothing any more.
  ASSERT_TRUE(kelvo::hotkey::UpdateHotkey("隐藏游戏", "shift + alt + B", window_->GetHWND()));
  Pump();
  Press("ctrl+shift+F9");
  // Gives a stale binding 300 ms to act; checked straight after the press, the windows would still
  // be visible either way.
  WaitFor([] { return false; }, 300);
  EXPECT_TRUE(all_visible(true));
  Press("shift+alt+b");
  EXPECT_TRUE(WaitFor([&] { return all_visible(false); }));

  // The registry was given pointers to objects on this stack frame, and the main window outlives
  // them until TearDown.
  Registry().RemoveGameWnd(&first);
  Registry().RemoveGameWnd(&second);
}

TEST_F(MainWndHotkeyTest, TheRefreshKeyReloadsTheLobbyPage) {
  FakeEngine::Get().AfterCreated(*FakeEngine::Get().Last());
  Pump();
  ASSERT_TRUE(kelvo::hotkey::UpdateHotkey("刷新页面", "ctrl + shift + F10", window_->GetHWND()));
  Pump();
  Press("ctrl+shift+F10");
  // Exactly one reload is expected: a count that jumped from 0 to 2 between checks would time out.
  EXPECT_TRUE(WaitFor([] { return FakeEngine::Get().Last()->reloads == 1; }));
}

}  // namespace
