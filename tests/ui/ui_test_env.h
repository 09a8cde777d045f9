// What the window tests share: headless windows (the model alone, no display), the scripted
// engine, a private data folder, the skin read from the source tree, and a main window whose tray
// menu, close report and clean-up box are recorded instead of shown or sent.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/skin/paint_manager_ui.h"
#include "platform/win/windows/display/widget_host_gtk.h"
#include "platform/win/windows/winuser.h"
#include "src/ui/main_wnd.h"
#include "tests/support/engine_fake/fake_engine.h"

namespace kelvo::ui_test {

using kelvo::engine::fake::FakeEngine;

// Dispatches the thread's queued messages as the loop would; true when WM_QUIT came up.
inline bool Pump() {
  MSG msg;
  bool quit = false;
  for (int i = 0; i < 1000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (msg.message == WM_QUIT) {
      quit = true;
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return quit;
}

inline constexpr DWORD kMainStyle = 0x12CF0000;
inline constexpr DWORD kMainExStyle = 0x10;

class TestMainWnd : public CMainWnd {
 public:
  // A layout without the lobby control, for what happens before it exists.
  bool without_lobby = false;
  UINT menu_answer = 0;
  std::vector<int> menu_item_counts;  // one entry per menu shown
  int close_reports = 0;
  int clean_up_boxes = 0;
  bool show_real_box = false;
  std::vector<WPARAM> icons_set;  // WM_SETICON wParam, in order

  HWND Create() { return CWindowWnd::Create(nullptr, u"Kelvo游戏盒子", kMainStyle, kMainExStyle); }
  LRESULT Send(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
    return ::SendMessageW(GetHWND(), message, wparam, lparam);
  }

 protected:
  CDuiString GetSkinFile() override {
    if (without_lobby)
      return u"<Window size=\"1100,750\" hasshadow=\"false\"><HorizontalLayout /></Window>";
    return CMainWnd::GetSkinFile();
  }
  UINT TrackTrayMenu(HMENU menu, POINT) override {
    menu_item_counts.push_back(GetMenuItemCount(menu));
    return menu_answer;
  }
  void SendCloseReport() override { ++close_reports; }
  void ShowCleanUpDone() override {
    ++clean_up_boxes;
    if (show_real_box)
      CMainWnd::ShowCleanUpDone();
  }
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == WM_SETICON)
      icons_set.push_back(wparam);
    return CMainWnd::HandleMessage(message, wparam, lparam);
  }
};

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DisableWindowDisplay();
    FakeEngine::Get().Reset();
    char pattern[] = "/tmp/kelvo-ui-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    setenv("XDG_DATA_HOME", (root_ + "/share").c_str(), 1);
    for (const char* name : {"SUDO_UID", "PKEXEC_UID", "KELVO_DEBUG"})
      unsetenv(name);
    CPaintManagerUI::ResetResources();
    CPaintManagerUI::SetResourcePath(KELVO_SKIN_DIR);
  }
  void TearDown() override {
    Pump();
    FakeEngine::Get().Reset();
    CPaintManagerUI::ResetResources();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

}  // namespace kelvo::ui_test
