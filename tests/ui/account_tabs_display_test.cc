// Account tabs over the real engine on a display of their own, with pages from a loopback server:
// one account muted from its tab's menu (right-clicked with the real pointer) goes silent while the
// others keep their sound, and the client-wide mute stays on top of it.
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/engine/cef_browser.h"
#include "platform/win/desktop/audio_session.h"
#include "platform/win/windows/display/widget_host_gtk.h"
#include "platform/win/windows/menu_chooser.h"
#include "src/browser/browser_event_router.h"
#include "src/browser/game_window_registry.h"
#include "src/data/trumpet_store.h"
#include "src/ui/cef_game_wnd.h"
#include "tests/support/display/background_program.h"
#include "tests/support/display/loopback_server.h"
#include "tests/support/display/main_loop.h"
#include "tests/support/display/test_engine.h"
#include "tests/ui/game_window_display_test.h"

namespace {

using kelvo::test::Response;
using kelvo::test::RunFor;
using kelvo::test::WaitFor;

const char kGamePage[] =
    "<html><head><script>document.title = 'game';</script></head>"
    "<body style='background:#2a7efa'>game</body></html>";

class AccountTabsDisplayTest : public kelvo::ui_test::GameWindowDisplayTest {
 protected:
  void SetUp() override {
    kelvo::win::ProcessAudioSession::SetMute(false);
    OpenGameWindow(kGamePage);
  }
  void TearDown() override {
    SetPopupMenuChooserForTesting(nullptr);
    kelvo::win::ProcessAudioSession::SetMute(false);
    kelvo::ui_test::GameWindowDisplayTest::TearDown();
  }
  // Whether tab i's web view is silent, as WebKit has it.
  bool Muted(int index) {
    CTabOptionUI* option = Tabs().GetTabOption(index);
    CZURErudavuUI* page = option ? Tabs().FindTabPage(option->GetTabTag().browser_id) : nullptr;
    CefRefPtr<ZurErudavu> browser = page ? page->GetBrowser() : nullptr;
    GtkWidget* widget =
        browser ? GetAttachedWidget(browser->GetHost()->GetWindowHandle()) : nullptr;
    return widget != nullptr && webkit_web_view_get_is_muted(WEBKIT_WEB_VIEW(widget));
  }
};

TEST_F(AccountTabsDisplayTest, OneAccountGoesSilentTheOtherKeepsItsSoundAndTheClientMuteWins) {
  OpenAccount(u"1");
  OpenAccount(u"2");
  ASSERT_TRUE(WaitFor([&] { return Tabs().GetTabButtonCount() == 3; }, 15000));
  ASSERT_EQ(Tabs().GetTabOption(1)->GetTabTag().account_id, 1);
  EXPECT_FALSE(Muted(1));
  EXPECT_FALSE(Muted(2));

  ClickTab(1, 3, GameTabSet::kTabMenuMute);
  EXPECT_TRUE(Muted(1));
  EXPECT_FALSE(Muted(2)) << "the other account lost its sound";
  EXPECT_FALSE(Muted(0));
  EXPECT_TRUE(kelvo::TrumpetStore::FindTrumpet(1)->muted);

  kelvo::win::ProcessAudioSession::SetMute(true);
  for (int index = 0; index < 3; ++index)
    EXPECT_TRUE(Muted(index)) << "tab " << index << " plays through the client-wide mute";
  // Unmuting the account under the client-wide mute gives no sound back ...
  ClickTab(1, 3, GameTabSet::kTabMenuMute);
  EXPECT_FALSE(kelvo::TrumpetStore::FindTrumpet(1)->muted);
  EXPECT_TRUE(Muted(1));
  // ... and the account muted again stays silent when the client-wide mute ends.
  ClickTab(1, 3, GameTabSet::kTabMenuMute);
  kelvo::win::ProcessAudioSession::SetMute(false);
  EXPECT_TRUE(Muted(1));
  EXPECT_FALSE(Muted(2));
  EXPECT_FALSE(Muted(0));
}

}  // namespace
