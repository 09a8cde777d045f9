// A frameless window's shadow on a real X display with a window manager (openbox) framing,
// placing and stacking the windows: the shadow never takes the pointer where it lies over its
// owner, whether the owner is maximised (the shadow, made then, is kept within the screen by the
// window manager and so lies exactly over the owner, above it) or at a normal place.
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/skin/paint_manager_ui.h"
#include "platform/win/windows/winuser.h"
#include "src/ui/window_shadow.h"
#include "tests/support/display/background_program.h"
#include "tests/support/display/main_loop.h"
#include "tests/support/display/x_server.h"

namespace {

using kelvo::test::RunFor;
using kelvo::test::RunProgram;
using kelvo::test::WaitFor;

constexpr char16_t kOwnerClass[] = u"KelvoShadowTestOwner";

// Where the owner last had the left button pressed, in client coordinates; -1 before any press.
POINT g_pressed{-1, -1};

LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_LBUTTONDOWN)
    g_pressed = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class WindowShadowDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr)
      GTEST_SKIP() << "needs an X display";
    CPaintManagerUI::SetResourcePath(KELVO_SKIN_DIR);
    static const bool registered = [] {
      WNDCLASSEXW wc{};
      wc.lpfnWndProc = OwnerProc;
      wc.lpszClassName = kOwnerClass;
      return RegisterClassExW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    // Frameless, as the client's skin windows are.
    owner_ = CreateWindowExW(0, kOwnerClass, u"owner", WS_POPUP | WS_VISIBLE, 200, 150, 600, 400,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner_, nullptr);
    // Started once the test holds its own connection: Xvfb resets whenever its last client
    // leaves, and a program connecting meanwhile is turned away.
    window_manager_ = std::make_unique<kelvo::test::BackgroundProgram>(
        std::vector<std::string>{"openbox", "--sm-disable"});
    ASSERT_TRUE(window_manager_->started()) << "openbox";
    ASSERT_TRUE(WaitFor([] { return kelvo::test::XServerHasWindowManager(); }, 10000));
    ShowWindow(owner_, SW_SHOWMAXIMIZED);
    RunFor(500);
    shadow_ = std::make_unique<kelvo::ui::WindowShadow>();
    ASSERT_NE(shadow_->CreateFor(owner_), nullptr);
    shadow_->FitToOwner();
    RunFor(300);
  }
  void TearDown() override {
    if (shadow_ && IsWindow(shadow_->GetHWND()))
      DestroyWindow(shadow_->GetHWND());
    shadow_.reset();
    if (owner_ != nullptr && IsWindow(owner_))
      DestroyWindow(owner_);
    RunFor(100);
    window_manager_.reset();
  }

  std::unique_ptr<kelvo::test::BackgroundProgram> window_manager_;
  HWND owner_ = nullptr;
  std::unique_ptr<kelvo::ui::WindowShadow> shadow_;
};

struct Placement {
  const char* name;
  bool maximised;
};

TEST_F(WindowShadowDisplayTest, ClicksOnTheOwnerReachTheOwnerNotItsShadow) {
  const Placement placements[] = {
      {"maximised", true}, {"normal", false}, {"maximised again", true}};
  for (const auto& placement : placements) {
    SCOPED_TRACE(placement.name);
    ShowWindow(owner_, placement.maximised ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    // The owner's own move and size handling tells its shadow, as the client's windows do.
    shadow_->FitToOwner();
    RunFor(1000);
    RECT owner{};
    GetWindowRect(owner_, &owner);
    ASSERT_TRUE(IsWindowVisible(shadow_->GetHWND()));
    // Near the owner's corners (where the shadow's drawn edge lies when the window manager moved
    // it over the owner) and in its middle.
    const POINT spots[] = {{owner.left + 2, owner.top + 2},
                           {(owner.left + owner.right) / 2, (owner.top + owner.bottom) / 2},
                           {owner.right - 3, owner.bottom - 3},
                           {owner.left + 40, owner.top + 20}};
    for (const POINT& spot : spots) {
      SCOPED_TRACE(std::to_string(spot.x) + "," + std::to_string(spot.y));
      g_pressed = POINT{-1, -1};
      ASSERT_TRUE(RunProgram({"xdotool", "mousemove", "--sync", std::to_string(spot.x),
                              std::to_string(spot.y), "click", "1"}));
      EXPECT_TRUE(WaitFor([] { return g_pressed.x >= 0; }, 3000))
          << "the owner got no press; the shadow took it";
      if (g_pressed.x >= 0) {
        EXPECT_EQ(g_pressed.x, spot.x - owner.left);
        EXPECT_EQ(g_pressed.y, spot.y - owner.top);
      }
    }
  }
}

}  // namespace
