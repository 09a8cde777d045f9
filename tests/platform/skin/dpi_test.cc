// One coordinate space at every DPI: a skin window at 96 and at 120 dpi, whose layout holds a
// control that places a native child window at its own rectangle (as the browser controls do)
// and a message filter that hit-tests the raw mouse messages against control rectangles (as the
// sidebar items do). Both must meet the controls where they are drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/windows/display/widget_host_gtk.h"
#include "tests/platform/skin/skin_test_support.h"

namespace {

using skin_test::Must;
using skin_test::Rect;

LPARAM At(LONG x, LONG y) {
  return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
}

constexpr const char16_t* kChildClass = u"KelvoDpiTestChild";

// A control with a native child window kept on its rectangle.
class NativeHostUI : public CControlUI {
 public:
  ~NativeHostUI() override {
    if (child_ != nullptr && IsWindow(child_))
      DestroyWindow(child_);
  }
  void DoInit() override {
    child_ = CreateWindowExW(0, kChildClass, u"", WS_CHILD | WS_VISIBLE, 0, 0, 1, 1,
                             manager_->GetPaintWindow(), nullptr, nullptr, nullptr);
  }
  void SetPos(RECT rc, bool bNeedInvalidate) override {
    CControlUI::SetPos(rc, bNeedInvalidate);
    const RECT& pos = GetPos();
    if (child_ != nullptr)
      MoveWindow(child_, pos.left, pos.top, pos.right - pos.left, pos.bottom - pos.top, TRUE);
  }
  HWND child() const { return child_; }

 private:
  HWND child_ = nullptr;
};

constexpr const char16_t* kLayout =
    uR"(<Window caption="0,0,0,30" sizebox="4,4,4,4"><HorizontalLayout bkcolor="#FFFFFFFF">
  <Label name="left" width="100" bkcolor="#FF0000FF" />
  <NativeHost name="host" width="200" height="80" padding="0,20,0,0" bkcolor="#FF00FF00" />
  <Button name="button" width="60" height="30" bkcolor="#FFFF0000" />
</HorizontalLayout></Window>)";

class DpiWindow : public WindowImplBase {
 public:
  explicit DpiWindow(int dpi) : dpi_(dpi) {}
  using WindowImplBase::HitTestClientPoint;
  CControlUI* Find(const char16_t* name) { return paint_manager_.FindControl(name); }
  std::vector<std::string> clicks;
  std::vector<POINT> click_points;

 protected:
  CDuiString GetSkinFolder() override { return u""; }
  CDuiString GetSkinFile() override { return kLayout; }
  LPCTSTR GetWindowClassName() const override { return u"KelvoDpiTestWindow"; }
  // As the client's windows do: the DPI is set once the layout is attached.
  void InitWindow() override { paint_manager_.SetDPI(dpi_); }
  CControlUI* CreateControl(LPCTSTR pstrClass) override {
    if (CDuiString(pstrClass) == u"NativeHost")
      return std::make_unique<NativeHostUI>().release();
    return nullptr;
  }
  void Notify(TNotifyUI& msg) override {
    if (msg.sType == DUI_MSGTYPE_CLICK) {
      clicks.push_back(msg.pSender->GetName().ToUtf8());
      click_points.push_back(msg.ptMouse);
    }
    WindowImplBase::Notify(msg);
  }

 private:
  int dpi_;
};

// Records which control the paint manager finds at the point of each button-down message.
class HitFilter : public IMessageFilterUI {
 public:
  explicit HitFilter(CPaintManagerUI* manager) : manager_(manager) {}
  LRESULT MessageHandler(UINT uMsg, WPARAM, LPARAM lParam, bool& bHandled) override {
    bHandled = false;
    if (uMsg == WM_LBUTTONDOWN) {
      CControlUI* hit = manager_->FindControl(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      hits.push_back(hit != nullptr ? hit->GetName().ToUtf8() : "");
    }
    return 0;
  }
  std::vector<std::string> hits;

 private:
  CPaintManagerUI* manager_;
};

class DpiTest : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() {
    DisableWindowDisplay();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = kChildClass;
    RegisterClassExW(&wc);
  }
};

TEST_P(DpiTest, ChildWindowsFiltersAndPaintingShareWindowPixels) {
  const int dpi = GetParam();
  const double scale = dpi / 96.0;
  auto px = [scale](int layout) { return static_cast<LONG>(std::lround(layout * scale)); };
  DpiWindow window(dpi);
  ASSERT_NE(window.Create(nullptr, u"dpi", WS_POPUP | WS_VISIBLE, 0, 0, 0, px(500), px(150)),
            nullptr);
  CPaintManagerUI& manager = window.GetPaintManager();
  RECT client{};
  GetClientRect(window, &client);
  manager.UpdateLayout(client);

  // The control's rectangle is in window pixels...
  auto& host = static_cast<NativeHostUI&>(Must(window.Find(u"host")));
  const RECT expected{px(100), px(20), px(300), px(100)};
  EXPECT_EQ(Rect(host.GetPos()), Rect(expected));
  // ...so the child window placed from it lands on it.
  RECT child{};
  GetWindowRect(host.child(), &child);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&child), 2);
  EXPECT_EQ(Rect(child), Rect(expected));
  // And that is where the control is drawn.
  auto surface = skin_test::Render(manager, client.right, client.bottom);
  const LONG mid_x = (child.left + child.right) / 2;
  const LONG mid_y = (child.top + child.bottom) / 2;
  EXPECT_EQ(skin_test::Rgb(skin_test::Pixel(surface.get(), mid_x, mid_y)), 0x00FF00U);
  EXPECT_EQ(skin_test::Rgb(skin_test::Pixel(surface.get(), child.left - 2, mid_y)), 0x0000FFU);
  EXPECT_EQ(skin_test::Rgb(skin_test::Pixel(surface.get(), child.left + 2, child.top - 2)),
            0xFFFFFFU);

  // A filter gets the message's point in window pixels and finds the control drawn there.
  HitFilter filter(&manager);
  manager.AddMessageFilter(&filter);
  const POINT on_button{px(330), px(15)};
  for (const POINT pt : {POINT{mid_x, mid_y}, on_button, POINT{px(50), px(100)}}) {
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, At(pt.x, pt.y));
    SendMessageW(window, WM_LBUTTONUP, 0, At(pt.x, pt.y));
  }
  EXPECT_EQ(filter.hits, (std::vector<std::string>{"host", "button", "left"}));
  manager.RemoveMessageFilter(&filter);
  // The click reaches the button, with the point as the message gave it.
  ASSERT_EQ(window.clicks, (std::vector<std::string>{"button"}));
  EXPECT_EQ(window.click_points[0].x, on_button.x);
  EXPECT_EQ(window.click_points[0].y, on_button.y);
  // The frame's hit test reads the caption band and size box at the same scale.
  EXPECT_EQ(window.HitTestClientPoint(POINT{px(50), px(29)}), HTCAPTION);
  EXPECT_EQ(window.HitTestClientPoint(POINT{px(50), px(31)}), HTCLIENT);
  EXPECT_EQ(window.HitTestClientPoint(POINT{px(3), px(60)}), HTLEFT);
  EXPECT_EQ(window.HitTestClientPoint(POINT{px(5), px(60)}), HTCLIENT);
  DestroyWindow(window);
}

INSTANTIATE_TEST_SUITE_P(At96And120, DpiTest, ::testing::Values(96, 120));

}  // namespace
