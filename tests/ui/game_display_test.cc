// Game windows over the real engine on a display of their own, with pages from a loopback server:
// account tabs keep their cookies apart, a tab whose web process was killed comes back with its
// account's storage, full screen comes and goes as the X server sees it, and the mute option
// silences every tab. The game window with three tabs and the account dialog are photographed
// (game_window_tabs.png, game_account_dialog.png in the build folder).
#include <gdk/gdk.h>
#include <signal.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/engine/cef_browser.h"
#include "platform/skin/option_ui.h"
#include "platform/skin/paint_manager_ui.h"
#include "platform/win/desktop/audio_session.h"
#include "platform/win/windows/display/widget_host_gtk.h"
#include "src/browser/browser_event_router.h"
#include "src/browser/game_window_registry.h"
#include "src/data/trumpet_store.h"
#include "src/ui/cef_game_wnd.h"
#include "src/ui/modify_account_wnd.h"
#include "tests/support/display/background_program.h"
#include "tests/support/display/loopback_server.h"
#include "tests/support/display/main_loop.h"
#include "tests/support/display/test_engine.h"
#include "tests/support/display/x_server.h"
#include "tests/ui/game_window_display_test.h"

namespace {

using kelvo::test::Response;
using kelvo::test::RunFor;
using kelvo::test::WaitFor;

// The colour the screen shows at the middle of `page`, as 0xRRGGBB.
unsigned ScreenColourAtMiddle(CControlUI* page, HWND window) {
  const RECT& pos = page->GetPos();
  POINT at{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2};
  ClientToScreen(window, &at);
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), at.x, at.y, 1, 1);
  if (shot == nullptr)
    return 0;
  const guchar* p = gdk_pixbuf_get_pixels(shot);
  const unsigned colour = (unsigned{p[0]} << 16) | (unsigned{p[1]} << 8) | p[2];
  g_object_unref(shot);
  return colour;
}

// The game page's background.
constexpr unsigned kGameBlue = 0x2a7efa;

bool Alive(int pid) {
  return kill(pid, 0) == 0;
}

RECT XRectOf(HWND hwnd) {
  return kelvo::test::XServerRect(hwnd).value_or(RECT{});
}

std::string Text(const RECT& rc) {
  return std::to_string(rc.left) + "," + std::to_string(rc.top) + " " +
         std::to_string(rc.right - rc.left) + "x" + std::to_string(rc.bottom - rc.top);
}

RECT ModelRect(HWND hwnd) {
  RECT rc{};
  GetWindowRect(hwnd, &rc);
  return rc;
}

// The page shows its cookie (or "none") as its title; the session cookie is set from the test.
const char kGamePage[] =
    "<html><head><script>document.title = document.cookie || 'none';</script></head>"
    "<body style='background:#2a7efa;color:white;font:40px sans-serif'>game</body></html>";

const char16_t kReloadingNotice[] = u"游戏页面意外停止，正在重新载入…";
const char16_t kStoppedNotice[] = u"游戏页面多次意外停止，请点击刷新按钮重新载入";

class GameDisplayTest : public kelvo::ui_test::GameWindowDisplayTest {
 protected:
  void SetUp() override { OpenGameWindow(kGamePage); }

  CZURErudavuUI* Page(int index) {
    return dynamic_cast<CZURErudavuUI*>(window_->GetTabSet().GetTabPages()->GetItemAt(index));
  }
  std::u16string Caption(int index) {
    CTabOptionUI* option = window_->GetTabSet().GetTabOption(index);
    return option != nullptr ? option->GetText().str() : u"";
  }
  // Clicks the control with the real pointer, as a user would.
  void ClickWithPointer(const char16_t* name) {
    CControlUI* control = window_->GetPaintManager().FindControl(name);
    ASSERT_NE(control, nullptr);
    // The window lays its controls out when it paints: the click waits for the layout of the
    // window's present size.
    ASSERT_TRUE(WaitFor(
        [&] {
          RECT client{};
          GetClientRect(window_->GetHWND(), &client);
          const RECT& root = window_->GetPaintManager().GetRoot()->GetPos();
          return Text(root) == Text(client) && !IsRectEmpty(&control->GetPos());
        },
        5000));
    const RECT& pos = control->GetPos();
    POINT at{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2};
    ClientToScreen(window_->GetHWND(), &at);
    ASSERT_TRUE(kelvo::test::RunProgram({"xdotool", "mousemove", std::to_string(at.x),
                                         std::to_string(at.y), "sleep", "0.1", "click", "1"}));
  }
  // The one web process that is none of `others`; 0 when there is not exactly one.
  int WebProcessOf(const std::set<int>& others) {
    std::set<int> own;
    for (const int pid : kelvo::test::WebProcessesOfThisProgram()) {
      if (others.count(pid) == 0)
        own.insert(pid);
    }
    return own.size() == 1 ? *own.begin() : 0;
  }
};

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
  EXPECT_TRUE(kelvo::test::SaveScreenshot(window_->GetHWND(), "game_window_tabs.png"));
}

TEST_F(GameDisplayTest, TheAccountDialogOverItsGameWindow) {
  CModifyAccountWnd dialog(1);
  ASSERT_NE(dialog.Create(window_->GetHWND(), u"游戏管理", CModifyAccountWnd::kStyle,
                          CModifyAccountWnd::kExStyle),
            nullptr);
  dialog.CenterWindow();
  ::ShowWindow(dialog.GetHWND(), SW_SHOWNORMAL);
  RunFor(1500);
  EXPECT_TRUE(kelvo::test::SaveScreenshot(dialog.GetHWND(), "game_account_dialog.png"));
  dialog.Close(0);
  WaitFor([&] { return !IsWindow(dialog.GetHWND()); }, 3000);
}

}  // namespace

TEST_F(GameDisplayTest, AKilledTabComesBackWithItsAccountsCookiesAndStopsAfterThreeEnds) {
  // Each account has a storage, and so web processes, of its own: a tab's process is the one that
  // came with it.
  ASSERT_TRUE(WaitFor([&] { return Caption(0) == u"none"; }));
  const std::set<int> first = kelvo::test::WebProcessesOfThisProgram();
  OpenAccount(u"1");
  ASSERT_TRUE(WaitFor([&] { return Caption(1) == u"小号1 | none"; }));
  const std::set<int> with_one = kelvo::test::WebProcessesOfThisProgram();
  OpenAccount(u"2");
  ASSERT_TRUE(WaitFor([&] { return Caption(2) == u"小号2 | none"; }));
  std::set<int> others = first;
  for (const int pid : kelvo::test::WebProcessesOfThisProgram()) {
    if (with_one.count(pid) == 0)
      others.insert(pid);  // account 2's
  }
  Page(1)->GetBrowser()->GetMainFrame()->ExecuteJavaScript(
      "document.cookie = 'who=one; max-age=3600'; location.reload();", "", 0);
  ASSERT_TRUE(WaitFor([&] { return Caption(1) == u"小号1 | who=one"; }));
  const int browser_one = Page(1)->GetBrowserId();
  ASSERT_NE(browser_one, 0);
  // The user looks at account 1's tab.
  window_->GetTabSet().GetTabOption(1)->Selected(true);
  ASSERT_TRUE(WaitFor([&] { return Page(1)->IsVisible() && !Page(2)->IsVisible(); }));

  for (int end = 1; end <= 3; ++end) {
    SCOPED_TRACE("end " + std::to_string(end));
    // What the page shows now is not what a reload would: a reload is seen by its title.
    Page(1)->GetBrowser()->GetMainFrame()->ExecuteJavaScript("document.title = 'before';", "", 0);
    ASSERT_TRUE(WaitFor([&] { return Caption(1) == u"小号1 | before"; }));
    const int victim = WebProcessOf(others);
    ASSERT_GT(victim, 0) << "no single web process of account 1's tab";
    const std::size_t requests = server_.Requests().size();
    ASSERT_EQ(kill(victim, SIGKILL), 0);

    if (end < 3) {
      // The notice stands in for the game, whose view is hidden, until the page is back.
      ASSERT_TRUE(WaitFor([&] { return Page(1)->GetNotice() == kReloadingNotice; }, 10000));
      const HWND view = Page(1)->GetBrowser()->GetHost()->GetWindowHandle();
      EXPECT_FALSE(IsWindowVisible(view));
      ASSERT_TRUE(WaitFor([&] { return Caption(1) == u"小号1 | who=one"; }, 15000))
          << "the reloaded page lost account 1's cookie";
      // The title comes while the page loads; the notice goes when it has loaded.
      EXPECT_TRUE(WaitFor([&] { return Page(1)->GetNotice().IsEmpty(); }, 3000));
      EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(view) != FALSE; }, 3000));
    } else {
      // The third end within a minute: no more reloads, the user's refresh is asked for.
      ASSERT_TRUE(WaitFor([&] { return Page(1)->GetNotice() == kStoppedNotice; }, 10000));
      RunFor(2000);
      EXPECT_EQ(server_.Requests().size(), requests);
      EXPECT_EQ(Page(1)->GetNotice(), kStoppedNotice);
      EXPECT_FALSE(IsWindowVisible(Page(1)->GetBrowser()->GetHost()->GetWindowHandle()));
      // What the user sees there is the notice, not the game's last picture.
      EXPECT_NE(ScreenColourAtMiddle(Page(1), window_->GetHWND()), kGameBlue);
      EXPECT_TRUE(kelvo::test::SaveScreenshot(window_->GetHWND(), "game_tab_stopped_notice.png"));
    }
    // Still the same tab and browser, and account 2's tab never noticed.
    EXPECT_EQ(Page(1)->GetBrowserId(), browser_one);
    EXPECT_EQ(Caption(2), u"小号2 | none");
    EXPECT_TRUE(Page(2)->GetNotice().IsEmpty());
    for (const int pid : others)
      EXPECT_TRUE(Alive(pid)) << "web process " << pid << " of another tab ended";
  }

  // The user's refresh brings it back, with the cookie.
  ClickWithPointer(u"refresh_btn");
  ASSERT_TRUE(WaitFor([&] { return Caption(1) == u"小号1 | who=one"; }, 15000));
  EXPECT_TRUE(Page(1)->GetNotice().IsEmpty());
  EXPECT_TRUE(WaitFor(
      [&] { return ScreenColourAtMiddle(Page(1), window_->GetHWND()) == kGameBlue; }, 5000));
}

// How the window stood before full screen.
struct FullScreenStart {
  const char* name;
  bool maximised;
  RECT normal;        // the normal place to give it first; empty to keep the window's own
  bool screen_sized;  // maximised and then given the whole screen, as a screen without panels would
};

TEST_F(GameDisplayTest, FullScreenThereAndBackAsTheXServerSeesIt) {
  // KELVO_TEST_WINDOW_MANAGER names a window manager to run on the display meanwhile (openbox,
  // say). Not by default: on a loaded machine a slow window manager's late answers to the
  // window's own requests are taken for its placements, and the window comes back at a mix of
  // its places.
  std::unique_ptr<kelvo::test::BackgroundProgram> window_manager;
  if (const char* wm = std::getenv("KELVO_TEST_WINDOW_MANAGER"); wm != nullptr && *wm != '\0') {
    window_manager = std::make_unique<kelvo::test::BackgroundProgram>(std::vector<std::string>{wm});
    ASSERT_TRUE(window_manager->started()) << wm;
    ASSERT_TRUE(WaitFor([] { return kelvo::test::XServerHasWindowManager(); }, 10000));
  }
  RunFor(500);
  const HWND hwnd = window_->GetHWND();
  const int screen_w = GetSystemMetrics(SM_CXSCREEN);
  const int screen_h = GetSystemMetrics(SM_CYSCREEN);
  const RECT screen{0, 0, screen_w, screen_h};
  const FullScreenStart starts[] = {
      {"maximised", true, {}, false},
      {"normal", false, {200, 150, 1100, 750}, false},
      {"maximised to the screen's size", true, {}, true},
  };
  for (const auto& start : starts) {
    SCOPED_TRACE(start.name);
    if (!start.maximised) {
      ::ShowWindow(hwnd, SW_RESTORE);
      SetWindowPos(hwnd, nullptr, start.normal.left, start.normal.top,
                   start.normal.right - start.normal.left, start.normal.bottom - start.normal.top,
                   SWP_NOZORDER);
    } else {
      ::ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    }
    if (start.screen_sized)
      SetWindowPos(hwnd, nullptr, 0, 0, screen_w, screen_h, SWP_NOZORDER);
    const RECT before = ModelRect(hwnd);
    const bool zoomed = IsZoomed(hwnd) != FALSE;
    ASSERT_EQ(zoomed, start.maximised);
    ASSERT_TRUE(WaitFor([&] { return Text(XRectOf(hwnd)) == Text(before); }, 5000))
        << "the X server has " << Text(XRectOf(hwnd)) << ", the window " << Text(before);
    EXPECT_FALSE(window_->IsFullScreen());

    window_->ToggleFullScreen();  // as the button, the page and the hotkey do
    ASSERT_TRUE(window_->IsFullScreen());
    EXPECT_TRUE(WaitFor([&] { return Text(XRectOf(hwnd)) == Text(screen); }, 5000))
        << "the X server has " << Text(XRectOf(hwnd));
    EXPECT_FALSE(IsZoomed(hwnd));
    EXPECT_FALSE(window_->GetPaintManager().FindControl(u"title_layout")->IsVisible());

    window_->ToggleFullScreen();
    EXPECT_FALSE(window_->IsFullScreen());
    EXPECT_EQ(IsZoomed(hwnd) != FALSE, zoomed);
    EXPECT_EQ(Text(ModelRect(hwnd)), Text(before));
    EXPECT_TRUE(WaitFor([&] { return Text(XRectOf(hwnd)) == Text(before); }, 5000))
        << "the X server has " << Text(XRectOf(hwnd)) << " instead of " << Text(before);
    EXPECT_TRUE(window_->GetPaintManager().FindControl(u"title_layout")->IsVisible());
  }
}

TEST_F(GameDisplayTest, MuteSilencesEveryTabIncludingOnesOpenedLater) {
  OpenAccount(u"1");
  ASSERT_TRUE(WaitFor([&] { return Caption(1) == u"小号1 | none"; }));
  auto muted = [&](int index) {
    const HWND view = Page(index)->GetBrowser()->GetHost()->GetWindowHandle();
    GtkWidget* widget = GetAttachedWidget(view);
    return widget != nullptr && webkit_web_view_get_is_muted(WEBKIT_WEB_VIEW(widget));
  };
  EXPECT_FALSE(muted(0));
  EXPECT_FALSE(muted(1));

  ClickWithPointer(u"mute_opt");
  ASSERT_TRUE(WaitFor([] { return kelvo::win::ProcessAudioSession::GetMute(); }, 5000));
  EXPECT_FALSE(
      dynamic_cast<COptionUI*>(window_->GetPaintManager().FindControl(u"mute_opt"))->IsSelected());
  EXPECT_TRUE(muted(0));
  EXPECT_TRUE(muted(1));

  OpenAccount(u"2");
  ASSERT_TRUE(WaitFor([&] { return Caption(2) == u"小号2 | none"; }));
  EXPECT_TRUE(muted(2)) << "a tab opened while muted has sound";

  ClickWithPointer(u"mute_opt");
  ASSERT_TRUE(WaitFor([] { return !kelvo::win::ProcessAudioSession::GetMute(); }, 5000));
  for (int index = 0; index < 3; ++index)
    EXPECT_FALSE(muted(index)) << "tab " << index;
  kelvo::win::ProcessAudioSession::SetMute(false);
}
