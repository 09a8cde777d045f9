// Tooltips of a real (headless) skin window: the pointer comes to rest on a control, the window's
// timer runs out and the tip window appears near the pointer with the control's text; leaving,
// clicking, keys, the wheel and the window hiding or going away take it down again. The windows
// here wait kDelay instead of the default, so the cases take milliseconds, not seconds.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/skin/tool_tip_window.h"
#include "platform/win/windows/display/paint_gtk.h"
#include "platform/win/windows/display/widget_host_gtk.h"
#include "tests/platform/skin/skin_test_support.h"

namespace {

using skin_test::Must;

LPARAM At(int x, int y) {
  return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
}

constexpr const char16_t* kLayout =
    uR"(<Window><HorizontalLayout>
  <Button name="tip" width="100" tooltip="开始游戏 Start" />
  <Button name="plain" width="100" />
  <Button name="other" width="100" tooltip="另一个" />
  <Button name="long" tooltip="这是一段很长的提示文字，它应当换行而不是伸出屏幕之外。This tip is long enough to wrap onto several lines of text." />
</HorizontalLayout></Window>)";

// A skin window with the layout above, its controls side by side, 100 pixels apart.
constexpr auto kDelay = std::chrono::milliseconds(10);
// How long a test waits to be sure a tip does not show: several delays.
constexpr auto kNoTipWait = 6 * kDelay;

class TipHost : public CWindowWnd {
 public:
  TipHost(int x, int y, int width, int height) {
    manager_.SetToolTipDelay(static_cast<UINT>(kDelay.count()));
    Create(nullptr, u"tips", WS_POPUP | WS_VISIBLE, 0, x, y, width, height);
    manager_.UpdateLayout(RECT{0, 0, width, height});
  }
  CPaintManagerUI& manager() { return manager_; }

 protected:
  LPCTSTR GetWindowClassName() const override { return u"KelvoToolTipTestHost"; }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
    if (uMsg == WM_CREATE) {
      manager_.Init(GetHWND());
      CDialogBuilder builder;
      manager_.AttachDialog(builder.Create(kLayout, nullptr, nullptr, &manager_));
    }
    LRESULT result = 0;
    if (manager_.MessageHandler(uMsg, wParam, lParam, result))
      return result;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
  }

 private:
  CPaintManagerUI manager_;
};

// The tooltip window, when one exists.
HWND TipWindow() {
  return FindWindowW(CToolTipWindow::kClassName, nullptr);
}

bool TipVisible() {
  HWND tip = TipWindow();
  return tip != nullptr && IsWindowVisible(tip) != FALSE;
}

std::u16string TipText() {
  char16_t buffer[512] = {};
  GetWindowTextW(TipWindow(), buffer, 512);
  return buffer;
}

RECT TipRect() {
  RECT rc{};
  GetWindowRect(TipWindow(), &rc);
  return rc;
}

// Runs the thread's messages (timers included) until done() holds or the time is up.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

constexpr auto kEnough = std::chrono::milliseconds(3000);

class ToolTipTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { DisableWindowDisplay(); }

  void TearDown() override {
    host_.reset();
    // No tooltip outlives its window.
    EXPECT_EQ(TipWindow(), nullptr);
  }

  void MakeHost(int x = 200, int y = 300, int width = 400, int height = 40) {
    host_ = std::make_unique<TipHost>(x, y, width, height);
    ASSERT_NE(host_->GetHWND(), nullptr);
  }
  void Send(UINT msg, int x, int y, WPARAM wparam = 0) const {
    SendMessageW(*host_, msg, wparam, At(x, y));
  }
  // Rests the pointer at x, y until the tip shows.
  void RestOn(int x, int y) const {
    Send(WM_MOUSEMOVE, x, y);
    ASSERT_TRUE(PumpUntil(TipVisible, kEnough)) << "no tooltip at " << x << "," << y;
  }

  std::unique_ptr<TipHost> host_;
};

TEST_F(ToolTipTest, ShowsTheControlsTextNearThePointerAfterARest) {
  MakeHost();
  Send(WM_MOUSEMOVE, 40, 20);
  EXPECT_FALSE(TipVisible()) << "a tip must wait for the pointer to rest";
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(PumpUntil(TipVisible, kEnough));
  EXPECT_GE(std::chrono::steady_clock::now() - start, kDelay);

  HWND tip = TipWindow();
  EXPECT_EQ(TipText(), u"开始游戏 Start");
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(tip, GWL_STYLE)) & WS_POPUP, WS_POPUP);
  const auto ex = static_cast<DWORD>(GetWindowLongW(tip, GWL_EXSTYLE));
  EXPECT_EQ(ex & (WS_EX_TOOLWINDOW | WS_EX_TOPMOST), WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
  EXPECT_NE(GetActiveWindow(), tip);
  EXPECT_NE(GetFocus(), tip);

  // Below and to the right of the pointer (window 200,300 + client 40,20).
  const RECT rc = TipRect();
  EXPECT_GT(rc.left, 240) << skin_test::Rect(rc);
  EXPECT_GT(rc.top, 320) << skin_test::Rect(rc);
  EXPECT_GT(rc.right - rc.left, 20);
  EXPECT_GT(rc.bottom - rc.top, 8);

  // Moving within the same control keeps the tip where it is.
  Send(WM_MOUSEMOVE, 60, 22);
  EXPECT_TRUE(TipVisible());
  const RECT after = TipRect();
  EXPECT_TRUE(EqualRect(&rc, &after)) << skin_test::Rect(after);
}

// A text that changes while its tip shows reaches the tip on a refresh; a refresh with no tip
// showing shows none, and a text emptied meanwhile takes the tip away.
TEST_F(ToolTipTest, ARefreshShowsTheControlsPresentText) {
  MakeHost();
  host_->manager().RefreshToolTip();
  EXPECT_FALSE(TipVisible());
  RestOn(40, 20);
  CControlUI* control = host_->manager().GetToolTipControl();
  ASSERT_NE(control, nullptr);
  control->SetToolTip(u"内存 12 MB");
  EXPECT_EQ(TipText(), u"开始游戏 Start") << "changed before the refresh";
  host_->manager().RefreshToolTip();
  EXPECT_TRUE(TipVisible());
  EXPECT_EQ(TipText(), u"内存 12 MB");
  control->SetToolTip(u"");
  host_->manager().RefreshToolTip();
  EXPECT_FALSE(TipVisible());
}

TEST_F(ToolTipTest, ControlsWithoutTooltipShowNothing) {
  MakeHost();
  Send(WM_MOUSEMOVE, 150, 20);  // "plain"
  EXPECT_FALSE(PumpUntil(TipVisible, kNoTipWait));
}

TEST_F(ToolTipTest, AnotherControlShowsItsOwnTextAfterItsOwnRest) {
  MakeHost();
  RestOn(40, 20);
  Send(WM_MOUSEMOVE, 250, 20);  // "other"
  EXPECT_FALSE(TipVisible()) << "the old tip goes at once";
  ASSERT_TRUE(PumpUntil(TipVisible, kEnough));
  EXPECT_EQ(TipText(), u"另一个");
}

TEST_F(ToolTipTest, HiddenByLeavingClickingKeysAndTheWheel) {
  struct Case {
    const char* name;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"mouse leaves the window", [this] { Send(WM_MOUSELEAVE, 0, 0); }},
      {"left button down", [this] { Send(WM_LBUTTONDOWN, 40, 20); }},
      {"left double click", [this] { Send(WM_LBUTTONDBLCLK, 40, 20); }},
      {"right button down", [this] { Send(WM_RBUTTONDOWN, 40, 20); }},
      {"key", [this] { SendMessageW(*host_, WM_KEYDOWN, VK_ESCAPE, 0); }},
      {"wheel", [this] { Send(WM_MOUSEWHEEL, 240, 320, 120 << 16); }},
      {"onto a control without tip", [this] { Send(WM_MOUSEMOVE, 150, 20); }},
      {"window hidden", [this] { ShowWindow(*host_, SW_HIDE); }},
  };
  MakeHost();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShowWindow(*host_, SW_SHOWNOACTIVATE);
    Send(WM_LBUTTONUP, 150, 20);
    Send(WM_MOUSEMOVE, 150, 20);  // away first, so the rest below starts afresh
    RestOn(40, 20);
    c.act();
    EXPECT_FALSE(TipVisible());
    // Nor does a pending timer bring it back.
    EXPECT_FALSE(PumpUntil(TipVisible, kNoTipWait));
  }
}

TEST_F(ToolTipTest, GoesAwayWithItsWindow) {
  MakeHost();
  RestOn(40, 20);
  ASSERT_NE(TipWindow(), nullptr);
  DestroyWindow(*host_);
  EXPECT_EQ(TipWindow(), nullptr);
}

TEST_F(ToolTipTest, AHiddenWindowShowsNoTip) {
  MakeHost();
  Send(WM_MOUSEMOVE, 40, 20);
  ShowWindow(*host_, SW_HIDE);
  EXPECT_FALSE(PumpUntil(TipVisible, kNoTipWait));
}

TEST_F(ToolTipTest, StaysInsideTheWorkAreaAndWrapsLongText) {
  MONITORINFO info;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONEAREST), &info));
  const RECT work = info.rcWork;
  // The window sits in the work area's bottom-right corner; the pointer at its far corner.
  MakeHost(work.right - 400, work.bottom - 40, 400, 40);
  RestOn(398, 38);  // "long"
  const RECT rc = TipRect();
  SCOPED_TRACE(skin_test::Rect(rc) + " in " + skin_test::Rect(work));
  EXPECT_GE(rc.left, work.left);
  EXPECT_GE(rc.top, work.top);
  EXPECT_LE(rc.right, work.right);
  EXPECT_LE(rc.bottom, work.bottom);
  // Wrapped at the tip's width limit rather than one line across the screen.
  EXPECT_LE(rc.right - rc.left, CToolTipWindow::kMaxTextWidth + 20);
  EXPECT_GT(rc.bottom - rc.top, 30);
  // The tip does not cover the pointer's hot spot.
  const POINT pointer{work.right - 2, work.bottom - 2};
  EXPECT_FALSE(PtInRect(&rc, pointer));
}

TEST_F(ToolTipTest, DrawsBorderBackgroundAndText) {
  MakeHost();
  RestOn(40, 20);
  HWND tip = TipWindow();
  UpdateWindow(tip);
  cairo_surface_t* surface = WindowBackingSurface(tip);
  ASSERT_NE(surface, nullptr);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const std::uint32_t border = skin_test::Rgb(skin_test::Pixel(surface, 0, 0));
  const std::uint32_t background = skin_test::Rgb(skin_test::Pixel(surface, 2, 2));
  EXPECT_NE(border, background);
  EXPECT_EQ(skin_test::Rgb(skin_test::Pixel(surface, width - 1, height - 1)), border);
  // A pale background...
  for (int shift = 0; shift <= 16; shift += 8) {
    EXPECT_GE((background >> shift) & 0xFF, 0xD0U) << std::hex << background;
  }
  // ...with dark text on it.
  EXPECT_GT(skin_test::CountDiffering(surface, RECT{2, 2, width - 2, height - 2}, background, 100),
            20);
}

TEST_F(ToolTipTest, ARemovedControlTakesItsTipAlong) {
  MakeHost();
  RestOn(40, 20);
  CControlUI& tip_control = Must(host_->manager().FindControl(u"tip"));
  auto* row = static_cast<CContainerUI*>(tip_control.GetParent()->GetInterface(DUI_CTR_CONTAINER));
  ASSERT_NE(row, nullptr);
  row->Remove(&tip_control);
  EXPECT_FALSE(TipVisible());
}

}  // namespace
