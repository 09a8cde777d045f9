// Skin windows: the window base over real windows of the Windows-API layer. With a display (the
// test runs under Xvfb) the game window layout and the account dialog are shown, photographed
// into PNG files in the test's folder and checked at a few pixels; without one the same checks
// run on the windows' headless drawing surfaces.
#include <gdk/gdk.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/windows/display/paint_gtk.h"
#include "platform/win/windows/display/widget_host_gtk.h"
#include "tests/platform/skin/skin_test_support.h"

namespace {

using skin_test::CountDiffering;
using skin_test::Rgb;

class SkinWindow : public WindowImplBase {
 public:
  SkinWindow(const char16_t* skin, const char16_t* class_name) : skin_(skin), class_(class_name) {}
  using WindowImplBase::HitTestClientPoint;
  CControlUI* Find(const char16_t* name) { return paint_manager_.FindControl(name); }
  std::vector<std::string> clicks;
  bool inited = false;

 protected:
  CDuiString GetSkinFolder() override { return u""; }
  CDuiString GetSkinFile() override { return skin_; }
  LPCTSTR GetWindowClassName() const override { return class_; }
  void InitWindow() override { inited = true; }
  void Notify(TNotifyUI& msg) override {
    if (msg.sType == DUI_MSGTYPE_CLICK)
      clicks.push_back(msg.pSender->GetName().ToUtf8());
    WindowImplBase::Notify(msg);
  }

 private:
  const char16_t* skin_;
  const char16_t* class_;
};

// Runs the window thread's messages and GTK's events for a while.
void Pump(std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < end) {
    MSG msg;
    bool any = false;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      any = true;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    while (g_main_context_iteration(nullptr, FALSE))
      any = true;
    if (!any)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

constexpr DWORD kStyle = WS_VISIBLE | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW;

// The window's client area as an ARGB surface: from the screen with a display, else from the
// surface its last paint drew on. Saved as PNG under name when a display shows it.
skin_test::Surface Capture(HWND hwnd, const char* name) {
  RECT rc{};
  GetClientRect(hwnd, &rc);
  const int w = rc.right;
  const int h = rc.bottom;
  skin_test::Surface out(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
  cairo_t* cr = cairo_create(out.get());
  if (HasWindowDisplay()) {
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    GdkPixbuf* shot =
        gdk_pixbuf_get_from_window(gdk_get_default_root_window(), origin.x, origin.y, w, h);
    if (shot != nullptr) {
      gdk_cairo_set_source_pixbuf(cr, shot, 0, 0);
      cairo_paint(cr);
      g_object_unref(shot);
    }
  } else if (cairo_surface_t* backing = WindowBackingSurface(hwnd)) {
    cairo_set_source_surface(cr, backing, 0, 0);
    cairo_paint(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(out.get());
  if (HasWindowDisplay())
    cairo_surface_write_to_png(out.get(), name);
  return out;
}

// Waits (up to 10 s, the machine may be busy) until the window shows colour at x, y, then
// captures it.
skin_test::Surface CaptureWhenShown(HWND hwnd,
                                    const char* name,
                                    int x,
                                    int y,
                                    std::uint32_t colour) {
  skin_test::Surface shot;
  for (int attempt = 0; attempt < 100; ++attempt) {
    Pump(std::chrono::milliseconds(attempt == 0 ? 20 : 100));
    shot = Capture(hwnd, name);
    if (Rgb(skin_test::Pixel(shot.get(), x, y)) == colour)
      break;
  }
  return shot;
}

class SkinWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(package_.ok()); }
  skin_test::ScopedSkinPackage package_;
};

TEST_F(SkinWindowTest, GameWindowLayoutInARealWindow) {
  SkinWindow window(u"Cef3Browser.xml", u"SkinTestGameWnd");
  ASSERT_NE(window.Create(nullptr, u"Kelvo游戏盒子", kStyle, WS_EX_ACCEPTFILES), nullptr);
  EXPECT_TRUE(window.inited);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & WS_CAPTION, 0U);
  SetWindowPos(window, nullptr, 0, 0, 1200, 800, SWP_NOZORDER);
  window.ShowWindow(true);
  UpdateWindow(window);
  auto shot = CaptureWhenShown(window, "game_window.png", 100, 400, 0xECF5FF);
  EXPECT_EQ(skin_test::Rect(window.Find(u"closebtn")->GetPos()), "1166,15,1180,29");
  cairo_surface_t* s = shot.get();
  EXPECT_EQ(Rgb(skin_test::Pixel(s, 700, 5)), 0x2A7EFAU);            // title row
  EXPECT_EQ(Rgb(skin_test::Pixel(s, 100, 400)), 0xECF5FFU);          // sidebar
  EXPECT_EQ(Rgb(skin_test::Pixel(s, 600, 45)), 0xFFFFFFU);           // tool row
  EXPECT_GT(CountDiffering(s, RECT{54, 0, 230, 40}, 0x2A7EFA), 40);  // "Kelvo游戏大厅"

  // The caption band drags the window except over buttons and options.
  EXPECT_EQ(window.HitTestClientPoint(POINT{100, 20}), HTCAPTION);
  EXPECT_EQ(window.HitTestClientPoint(POINT{1170, 20}), HTCLIENT);  // closebtn
  EXPECT_EQ(window.HitTestClientPoint(POINT{700, 60}), HTCLIENT);   // below the band
  DestroyWindow(window);
}

TEST_F(SkinWindowTest, AccountDialogTakesItsSizeAndClosesWithItsButton) {
  SkinWindow dialog(u"modify_account.xml", u"SkinTestDialog");
  ASSERT_NE(dialog.Create(nullptr, u"游戏管理", kStyle, WS_EX_ACCEPTFILES), nullptr);
  RECT rc{};
  GetWindowRect(dialog, &rc);
  EXPECT_EQ(rc.right - rc.left, 548);
  EXPECT_EQ(rc.bottom - rc.top, 378);
  dialog.CenterWindow();
  auto* nickname =
      static_cast<CRichEditUI*>(dialog.Find(u"nickname_edit")->GetInterface(DUI_CTR_RICHEDIT));
  ASSERT_NE(nickname, nullptr);
  // In a window the edit is a native text entry; its text is the entry's.
  EXPECT_NE(nickname->GetHostWindow(), nullptr);
  nickname->SetText(u"小号一");
  EXPECT_EQ(nickname->GetText(), CDuiString(u"小号一"));
  auto* password =
      static_cast<CRichEditUI*>(dialog.Find(u"password_edit")->GetInterface(DUI_CTR_RICHEDIT));
  password->SetText(u"pw");
  UpdateWindow(dialog);
  // The edits' native entries draw themselves a little later than the skin.
  Pump(std::chrono::milliseconds(HasWindowDisplay() ? 300 : 0));
  // The buttons' row follows the check box's line, whose height is the font's.
  const int ok_y = dialog.Find(u"ok_btn")->GetPos().top + 12;
  auto shot = CaptureWhenShown(dialog, "account_dialog.png", 415, ok_y, 0x31A1FD);
  cairo_surface_t* s = shot.get();
  EXPECT_EQ(Rgb(skin_test::Pixel(s, 300, 5)), 0x444343U);            // header
  EXPECT_EQ(Rgb(skin_test::Pixel(s, 415, ok_y)), 0x31A1FDU);         // ok button
  EXPECT_GT(CountDiffering(s, RECT{20, 0, 200, 40}, 0x444343), 40);  // "游戏管理"

  // A click on close_btn's place reaches the window's notify handler; a click that the window
  // turns into Close(result) ends the modal loop with that result.
  const LPARAM at_ok = MAKELPARAM(415, ok_y);
  PostMessageW(dialog, WM_MOUSEMOVE, 0, at_ok);
  PostMessageW(dialog, WM_LBUTTONDOWN, MK_LBUTTON, at_ok);
  PostMessageW(dialog, WM_LBUTTONUP, 0, at_ok);
  dialog.PostMessage(WM_CLOSE, 7);
  EXPECT_EQ(dialog.ShowModal(), 7U);
  EXPECT_EQ(dialog.clicks, (std::vector<std::string>{"ok_btn"}));
  EXPECT_EQ(dialog.GetHWND(), nullptr);
}

// Read-only set after the entry exists reaches the entry: the style, and on a display the GTK
// entry itself stops taking typed text.
TEST_F(SkinWindowTest, ReadOnlyReachesAnExistingEntry) {
  SkinWindow window(
      uR"(<Window size="300,40"><HorizontalLayout><Edit name="e" /></HorizontalLayout></Window>)",
      u"SkinTestReadOnly");
  ASSERT_NE(window.Create(nullptr, u"edit", kStyle, 0), nullptr);
  auto& edit =
      skin_test::Must(static_cast<CRichEditUI*>(window.Find(u"e")->GetInterface(DUI_CTR_RICHEDIT)));
  const HWND host = edit.GetHostWindow();
  ASSERT_NE(host, nullptr);
  auto editable = [host] {
    GtkWidget* widget = GetAttachedWidget(host);
    return widget == nullptr || gtk_editable_get_editable(GTK_EDITABLE(widget)) != FALSE;
  };
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(host, GWL_STYLE)) & ES_READONLY, 0U);
  EXPECT_TRUE(editable());
  edit.SetReadOnly(true);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(host, GWL_STYLE)) & ES_READONLY, ES_READONLY);
  if (HasWindowDisplay()) {
    EXPECT_FALSE(editable());
  }
  edit.SetReadOnly(false);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(host, GWL_STYLE)) & ES_READONLY, 0U);
  EXPECT_TRUE(editable());
  DestroyWindow(window);
}

TEST_F(SkinWindowTest, FrameButtonsAndSizeBox) {
  SkinWindow window(u"Cef3Browser.xml", u"SkinTestGameWnd2");
  ASSERT_NE(window.Create(nullptr, u"frame", kStyle, 0), nullptr);
  SetWindowPos(window, nullptr, 0, 0, 1200, 800, SWP_NOZORDER);
  Pump(std::chrono::milliseconds(20));
  // closebtn: the window base's stock answer closes the window with result 1.
  const LPARAM at_close = MAKELPARAM(1170, 20);
  PostMessageW(window, WM_MOUSEMOVE, 0, at_close);
  PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at_close);
  PostMessageW(window, WM_LBUTTONUP, 0, at_close);
  EXPECT_EQ(window.ShowModal(), 1U);
  EXPECT_EQ(window.clicks, (std::vector<std::string>{"closebtn"}));

  // The shadow layout's size box: borders and corners answer the resize hit codes.
  SkinWindow shadow(u"shadow.xml", u"SkinTestShadow");
  ASSERT_NE(shadow.Create(nullptr, u"shadow", WS_POPUP, WS_EX_TOOLWINDOW), nullptr);
  RECT rc{};
  GetClientRect(shadow, &rc);
  ASSERT_EQ(rc.right, 900);
  // bktrans makes it a layered window; where no compositor could show its translucency it keeps
  // an empty shape, so no black frame covers its owner.
  EXPECT_NE(static_cast<DWORD>(GetWindowLongW(shadow, GWL_EXSTYLE)) & WS_EX_LAYERED, 0U);
  if (HasWindowDisplay() && !IsCompositedDisplay()) {
    HRGN copy = CreateRectRgn(0, 0, 1, 1);
    EXPECT_NE(GetWindowRgn(shadow, copy), ERROR_REGION);
    RECT box{};
    EXPECT_EQ(GetRgnBox(copy, &box), NULLREGION);
    DeleteObject(copy);
  }
  struct Case {
    POINT pt;
    LRESULT expected;
  } cases[] = {{{3, 3}, HTTOPLEFT},    {{450, 3}, HTTOP},           {{895, 3}, HTTOPRIGHT},
               {{3, 300}, HTLEFT},     {{895, 300}, HTRIGHT},       {{3, 595}, HTBOTTOMLEFT},
               {{450, 595}, HTBOTTOM}, {{895, 595}, HTBOTTOMRIGHT}, {{450, 300}, HTCLIENT}};
  for (const Case& c : cases) {
    EXPECT_EQ(shadow.HitTestClientPoint(c.pt), c.expected) << c.pt.x << "," << c.pt.y;
  }
  DestroyWindow(shadow);
}

TEST_F(SkinWindowTest, ToolTipShowsOnTheDisplay) {
  SkinWindow window(u"Cef3Browser.xml", u"SkinTestToolTip");
  ASSERT_NE(window.Create(nullptr, u"tips", kStyle, 0), nullptr);
  SetWindowPos(window, nullptr, 0, 0, 1200, 800, SWP_NOZORDER);
  window.ShowWindow(true);
  Pump(std::chrono::milliseconds(50));
  window.Find(u"closebtn")->SetToolTip(u"关闭窗口");
  SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(1170, 20));
  HWND tip = nullptr;
  for (int i = 0; i < 300 && (tip == nullptr || !IsWindowVisible(tip)); ++i) {
    Pump(std::chrono::milliseconds(10));
    tip = FindWindowW(u"KelvoSkinToolTip", nullptr);
  }
  ASSERT_NE(tip, nullptr);
  ASSERT_TRUE(IsWindowVisible(tip));
  RECT rc{};
  GetWindowRect(tip, &rc);
  EXPECT_GT(rc.left, 1170 - (rc.right - rc.left));  // near the pointer, moved left at most
  EXPECT_GT(rc.top, 20);
  // Pale background, a border and the Chinese text, on screen as well as headless.
  auto shot = CaptureWhenShown(tip, "tool_tip.png", 2, 2, 0xFFFFE6);
  cairo_surface_t* s = shot.get();
  EXPECT_EQ(Rgb(skin_test::Pixel(s, 2, 2)), 0xFFFFE6U);
  EXPECT_EQ(Rgb(skin_test::Pixel(s, 0, 0)), 0x767676U);
  EXPECT_GT(
      CountDiffering(s, RECT{2, 2, rc.right - rc.left - 2, rc.bottom - rc.top - 2}, 0xFFFFE6, 100),
      20);
  SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1170, 20));
  EXPECT_FALSE(IsWindowVisible(tip));
  DestroyWindow(window);
  EXPECT_FALSE(IsWindow(tip));
}

}  // namespace
