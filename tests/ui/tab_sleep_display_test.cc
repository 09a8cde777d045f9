// Sleeping account tabs over the real engine on a display of their own, with pages from a loopback
// server: a tab put to sleep from its menu (right-clicked with the real pointer) lets its web
// process go and keeps its account's cookie through the client's clean-up; a click on it wakes it
// at the address its page had, logged in by that cookie. With sleeping by itself turned on and a
// short wait, the tabs out of sight sleep, the one shown does not, and a tab playing sound sleeps
// only once it is silent. Writes tab_sleep.png (a sleeping tab shown) into the build folder.
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/engine/cef_browser.h"
#include "platform/win/desktop/audio_session.h"
#include "platform/win/windows/menu_chooser.h"
#include "src/browser/browser_event_router.h"
#include "src/browser/game_window_registry.h"
#include "src/data/data_directory.h"
#include "src/data/tab_sleep_settings.h"
#include "src/data/trumpet_store.h"
#include "src/ui/cache_cleanup.h"
#include "src/ui/cef_game_wnd.h"
#include "tests/support/display/background_program.h"
#include "tests/support/display/loopback_server.h"
#include "tests/support/display/main_loop.h"
#include "tests/support/display/test_engine.h"
#include "tests/support/display/x_server.h"
#include "tests/ui/game_window_display_test.h"

namespace {

namespace fs = std::filesystem;
using kelvo::test::Response;
using kelvo::test::RunFor;
using kelvo::test::WaitFor;

const char kGamePage[] =
    "<html><head><script>document.title = 'game';</script></head>"
    "<body style='background:#2a7efa'>game</body></html>";
// A later page of the game, which tells the server which login it was loaded with.
const char kLevelPage[] =
    "<html><head><script>document.title = 'level 7';"
    "fetch('/seen/' + ((document.cookie.match(/login=(\\w+)/) || [0, 'none'])[1]) + '/' +"
    " Date.now());</script></head><body style='background:#2aa05a'>level 7</body></html>";
// Plays a tone for as long as it is left alone: a second of sine wave in a loop.
const char kSoundScript[] =
    "(() => { const rate = 8000, n = rate; const b = new ArrayBuffer(44 + 2 * n);"
    " const v = new DataView(b); const s = (o, t) => { for (let i = 0; i < t.length; ++i)"
    " v.setUint8(o + i, t.charCodeAt(i)); };"
    " s(0, 'RIFF'); v.setUint32(4, 36 + 2 * n, true); s(8, 'WAVEfmt '); v.setUint32(16, 16, true);"
    " v.setUint16(20, 1, true); v.setUint16(22, 1, true); v.setUint32(24, rate, true);"
    " v.setUint32(28, 2 * rate, true); v.setUint16(32, 2, true); v.setUint16(34, 16, true);"
    " s(36, 'data'); v.setUint32(40, 2 * n, true);"
    " for (let i = 0; i < n; ++i) v.setInt16(44 + 2 * i, 8000 * Math.sin(i / 4), true);"
    " const a = new Audio(URL.createObjectURL(new Blob([b], {type: 'audio/wav'})));"
    " a.loop = true; window.tone = a; a.play(); })();";

class TabSleepDisplayTest : public kelvo::ui_test::GameWindowDisplayTest {
 protected:
  void SetUp() override {
    kelvo::win::ProcessAudioSession::SetMute(false);
    server_.Serve("/level-7", Response::Html(kLevelPage));
    OpenGameWindow(kGamePage);
    OpenAccount(u"1");
    OpenAccount(u"2");
    ASSERT_TRUE(WaitFor([&] { return Tabs().GetTabButtonCount() == 3; }, 20000));
    ASSERT_TRUE(WaitFor([&] { return Tabs().GetTabOption(2)->IsSelected(); }, 5000));
  }
  void TearDown() override {
    SetPopupMenuChooserForTesting(nullptr);
    std::error_code ignored;
    fs::remove(kelvo::GetDataDirectory() + "/" + kelvo::TabSleepSettings::kFileName, ignored);
    kelvo::ui_test::GameWindowDisplayTest::TearDown();
  }

  CZURErudavuUI* Page(int index) {
    CTabOptionUI* option = Tabs().GetTabOption(index);
    return option ? Tabs().FindTabPage(option->GetTabTag().browser_id) : nullptr;
  }
  CefRefPtr<ZurErudavu> Browser(int index) {
    CZURErudavuUI* page = Page(index);
    return page ? page->GetBrowser() : nullptr;
  }
  std::string Address(int index) {
    CefRefPtr<ZurErudavu> browser = Browser(index);
    CefRefPtr<CefFrame> frame = browser ? browser->GetMainFrame() : nullptr;
    return frame ? frame->GetURL().ToString() : std::string();
  }
  // Whether tab i shows its page's title: a script run now runs in that page.
  bool Loaded(int index) {
    CTabOptionUI* option = Tabs().GetTabOption(index);
    return option != nullptr && option->GetText().Find(u"game") >= 0 && Browser(index);
  }
  bool Asleep(int index) { return Page(index) != nullptr && Page(index)->IsAsleep(); }
  // Runs `script` in tab i's page.
  void Run(int index, const std::string& script) {
    CefRefPtr<ZurErudavu> browser = Browser(index);
    ASSERT_TRUE(browser && browser->GetMainFrame());
    browser->GetMainFrame()->ExecuteJavaScript(script, "", 0);
  }
  // How often a page was loaded with `login`'s cookie.
  int Seen(const std::string& login) {
    int seen = 0;
    for (const std::string& path : server_.Requests())
      seen += path.rfind("/seen/" + login + "/", 0) == 0 ? 1 : 0;
    return seen;
  }
};

TEST_F(TabSleepDisplayTest, ASleepingTabFreesItsProcessKeepsItsLoginAndWakesWhereItWas) {
  // Account 1 logs in (a cookie that outlives its browser) and goes on to a later page.
  ASSERT_TRUE(WaitFor([&] { return Loaded(1); }, 20000));
  Run(1, "document.cookie = 'login=a1; max-age=86400; path=/'; location.href = '/level-7';");
  ASSERT_TRUE(WaitFor([&] { return Seen("a1") == 1; }, 20000))
      << ::testing::PrintToString(server_.Requests());
  const std::string address = Address(1);
  ASSERT_NE(address.find("/level-7"), std::string::npos);
  ASSERT_TRUE(WaitFor([&] { return kelvo::test::WebProcessesOfThisProgram().size() == 3; }, 20000))
      << "one web process for each storage folder";
  const std::set<int> before = kelvo::test::WebProcessesOfThisProgram();
  const int old_id = Tabs().GetTabOption(1)->GetTabTag().browser_id;

  ClickTab(1, 3, GameTabSet::kTabMenuSleep);
  ASSERT_TRUE(Asleep(1));
  EXPECT_TRUE(Tabs().GetTabOption(1)->ShowsAsleep());
  // Its web process goes; the other tabs keep theirs.
  ASSERT_TRUE(WaitFor([&] { return kelvo::test::WebProcessesOfThisProgram().size() == 2; }, 20000));
  for (const int pid : kelvo::test::WebProcessesOfThisProgram())
    EXPECT_EQ(before.count(pid), 1U) << "a web process was made for the sleeping tab";
  EXPECT_FALSE(Asleep(0));
  EXPECT_FALSE(Asleep(2));
  // The client-wide clean-up leaves the sleeping account's storage alone.
  kelvo::ui::CleanCacheData(kelvo::GetDataDirectory() + "/cacheData");
  RunFor(500);
  EXPECT_TRUE(fs::exists(kelvo::GetDataDirectory() + "/cacheData/1"));

  // A click on it wakes it: at the address it had, with the account's cookie.
  ClickTab(1, 1);
  ASSERT_TRUE(WaitFor([&] { return Seen("a1") == 2; }, 20000))
      << "requests: " << server_.Requests().size() << ", asleep: " << Asleep(1);
  EXPECT_EQ(Seen("none"), 0);
  EXPECT_FALSE(Asleep(1));
  EXPECT_FALSE(Tabs().GetTabOption(1)->ShowsAsleep());
  EXPECT_NE(Tabs().GetTabOption(1)->GetTabTag().browser_id, old_id);
  EXPECT_EQ(Address(1), address);
  EXPECT_EQ(Tabs().GetTabButtonCount(), 3);
  ASSERT_TRUE(WaitFor([&] { return kelvo::test::WebProcessesOfThisProgram().size() == 3; }, 20000));
  EXPECT_TRUE(WaitFor([&] { return !registry_.wake_queue().IsWaking(); }, 20000));

  // The tab shown put to sleep: its page says so in place of the game (tab_sleep.png).
  ASSERT_TRUE(Tabs().GetTabOption(1)->IsSelected());
  ClickTab(1, 3, GameTabSet::kTabMenuSleep);
  ASSERT_TRUE(Asleep(1));
  RunFor(500);
  EXPECT_TRUE(kelvo::test::SaveScreenshot(window_->GetHWND(), "tab_sleep.png"));
  // A click on that notice wakes it.
  const RECT& page = Page(1)->GetPos();
  POINT at{(page.left + page.right) / 2, (page.top + page.bottom) / 2};
  ClientToScreen(window_->GetHWND(), &at);
  ASSERT_TRUE(kelvo::test::RunProgram({"xdotool", "mousemove", std::to_string(at.x),
                                       std::to_string(at.y), "sleep", "0.1", "click", "1"}));
  EXPECT_TRUE(WaitFor([&] { return Seen("a1") == 3; }, 20000)) << "the click did not wake it";
  EXPECT_FALSE(Asleep(1));
}

TEST_F(TabSleepDisplayTest, OnlyTabsOutOfSightSleepByThemselves) {
  ASSERT_TRUE(kelvo::TabSleepSettings::Save({true, 0.04}));  // 2.4 s
  ASSERT_TRUE(WaitFor([&] { return Asleep(0) && Asleep(1); }, 30000));
  // The tab shown stays awake through several waits.
  RunFor(3 * 2400);
  EXPECT_FALSE(Asleep(2));
  EXPECT_TRUE(Browser(2) != nullptr);
}

TEST_F(TabSleepDisplayTest, ATabPlayingSoundSleepsOnlyOnceItIsSilent) {
  ASSERT_TRUE(WaitFor([&] { return Loaded(1); }, 20000));
  Run(1, kSoundScript);
  ASSERT_TRUE(WaitFor([&] { return Browser(1)->GetHost()->IsPlayingAudio(); }, 20000))
      << "the page never played its sound";
  ASSERT_TRUE(kelvo::TabSleepSettings::Save({true, 0.04}));
  // The silent tab out of sight shows that waits have passed; the one playing stays awake.
  ASSERT_TRUE(WaitFor([&] { return Asleep(0); }, 30000));
  RunFor(3 * 2400);
  EXPECT_FALSE(Asleep(1)) << "a tab playing sound went to sleep";
  Run(1, "window.tone.pause();");
  EXPECT_TRUE(WaitFor([&] { return Asleep(1); }, 30000)) << "the silent tab stayed awake";
  EXPECT_FALSE(Asleep(2));
}

}  // namespace
