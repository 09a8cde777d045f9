// Logins survive what the client and its pages do, over the real engine with real pages: the
// lobby and game tabs log in (a cookie and a local-storage value each), and after every step of
// the table below every browser that still lives keeps exactly its login. Storage folders of
// accounts with no open tab go with the clean-ups and with their last tab.
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/engine/cef_browser.h"
#include "platform/skin/paint_manager_ui.h"
#include "src/browser/browser_cache_folder.h"
#include "src/browser/browser_event_router.h"
#include "src/browser/cef_single_browser_ui.h"
#include "src/browser/game_window_registry.h"
#include "src/data/data_directory.h"
#include "src/data/trumpet_store.h"
#include "src/ui/cache_cleanup.h"
#include "src/ui/cef_game_wnd.h"
#include "tests/support/display/loopback_server.h"
#include "tests/support/display/main_loop.h"
#include "tests/support/display/test_engine.h"

namespace {

namespace fs = std::filesystem;
using kelvo::test::LoopbackServer;
using kelvo::test::Response;
using kelvo::test::RunFor;
using kelvo::test::WaitFor;

const char kGamePage[] =
    "<html><body style='background:#2a7efa;color:white;font:40px sans-serif'>game</body></html>";

// A browser that is expected to live, with the login it holds.
struct Live {
  std::string name;
  std::function<CefRefPtr<ZurErudavu>()> browser;
  std::string login;
};

class LiveStorageDisplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    engine_ = std::make_unique<kelvo::test::TestEngine>("kelvo-live-storage");
    ASSERT_TRUE(engine_->started());
    CPaintManagerUI::SetResourcePath(KELVO_SKIN_DIR);
  }
  static void TearDownTestSuite() { engine_.reset(); }

  void SetUp() override {
    server_.Serve("/game", Response::Html(kGamePage));
    kelvo::TrumpetStore::SeedTrumpetList();
    CBrowserEventRouter::Get().SetCurrentTabSet(&main_set_);
    WNDCLASSEXW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"LiveStorageLobby";
    RegisterClassExW(&wc);
    lobby_window_ = CreateWindowExW(0, u"LiveStorageLobby", u"lobby", WS_POPUP | WS_VISIBLE, 0, 0,
                                    400, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(lobby_window_, nullptr);
    manager_.Init(lobby_window_);
    lobby_ = std::make_unique<CCefSingleBrowserUI>();
    lobby_->SetAttribute(u"URL", CDuiString::FromUtf8(server_.Url("/game")));
    lobby_->SetPos(RECT{0, 0, 400, 300});
    lobby_->SetManager(&manager_, nullptr, true);
  }

  void TearDown() override {
    for (auto& window : windows_) {
      window->CloseWindow();
      WaitFor([&] { return !IsWindow(window->GetHWND()); }, 5000);
    }
    RunFor(300);
    windows_.clear();
    CefRefPtr<ZurErudavu> browser = lobby_->GetBrowser();
    lobby_.reset();
    if (browser)
      WaitFor([&] { return !browser->GetHost(); }, 5000);
    DestroyWindow(lobby_window_);
    CBrowserEventRouter::Get().RemoveTabSet(&main_set_);
  }

  // A game window as the lobby opens one: its first tab on the shared storage.
  CCefGameWnd& OpenGameWindow() {
    windows_.push_back(std::make_unique<CCefGameWnd>(&registry_, -1));
    CCefGameWnd& window = *windows_.back();
    registry_.AddGameWnd(&window);
    window.SetGameUrl(CDuiString::FromUtf8(server_.Url("/game")));
    EXPECT_NE(window.Create(nullptr, u"Kelvo游戏盒子", CCefGameWnd::kStyle, CCefGameWnd::kExStyle),
              nullptr);
    return window;
  }

  // The browser of the page at `index` of `window`'s tabs, at the time it is asked for.
  static std::function<CefRefPtr<ZurErudavu>()> TabAt(CCefGameWnd& window, int index) {
    return [&window, index]() -> CefRefPtr<ZurErudavu> {
      auto* page = dynamic_cast<CZURErudavuUI*>(window.GetTabSet().GetTabPages()->GetItemAt(index));
      return page != nullptr ? page->GetBrowser() : nullptr;
    };
  }
  std::function<CefRefPtr<ZurErudavu>()> Lobby() {
    return [this] { return lobby_->GetBrowser(); };
  }

  // What the page in `browser` holds: "<cookie login>/<local-storage login>", "none" for either
  // that is missing; "(no answer)" when the page does not answer.
  std::string LoginOf(const std::function<CefRefPtr<ZurErudavu>()>& browser) {
    const std::string tag = "/report/" + std::to_string(++reports_) + "/";
    const std::string script =
        "fetch('" + tag +
        "' + ((document.cookie.match(/login=(\\w+)/) || [0, 'none'])[1]) + '/' +"
        " (localStorage.getItem('login') || 'none'));";
    std::string answer = "(no answer)";
    // The page may still be loading: asked again until it answers.
    WaitFor(
        [&] {
          for (const std::string& path : server_.Requests()) {
            if (path.rfind(tag, 0) == 0) {
              answer = path.substr(tag.size());
              return true;
            }
          }
          CefRefPtr<ZurErudavu> b = browser();
          if (b && b->GetMainFrame())
            b->GetMainFrame()->ExecuteJavaScript(script, "", 0);
          RunFor(300);
          return false;
        },
        20000);
    return answer;
  }

  // Logs the page in `browser` in as `login`, and waits until it holds it.
  void LogIn(const std::function<CefRefPtr<ZurErudavu>()>& browser, const std::string& login) {
    ASSERT_NE(LoginOf(browser), "(no answer)");
    browser()->GetMainFrame()->ExecuteJavaScript("document.cookie = 'login=" + login +
                                                     "; max-age=3600; path=/';"
                                                     " localStorage.setItem('login', '" +
                                                     login + "');",
                                                 "", 0);
    ASSERT_EQ(LoginOf(browser), login + "/" + login);
  }

  static std::string Cache() { return kelvo::GetDataDirectory() + "/cacheData"; }

  // What is below `folder`, a path a line.
  static std::string Listing(const std::string& folder) {
    std::string listing;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
      listing += "\n  " + it->path().string();
    return listing;
  }

  static std::unique_ptr<kelvo::test::TestEngine> engine_;
  LoopbackServer server_;
  CGameWindowRegistry registry_;
  GameTabSet main_set_;
  HWND lobby_window_ = nullptr;
  CPaintManagerUI manager_;
  std::unique_ptr<CCefSingleBrowserUI> lobby_;
  std::vector<std::unique_ptr<CCefGameWnd>> windows_;
  int reports_ = 0;
};
std::unique_ptr<kelvo::test::TestEngine> LiveStorageDisplayTest::engine_;

TEST_F(LiveStorageDisplayTest, EveryLiveBrowserKeepsItsLoginThroughEveryStep) {
  LogIn(Lobby(), "lobby");
  std::vector<Live> live = {{"lobby", Lobby(), "lobby"}};
  CCefGameWnd* first = nullptr;
  CCefGameWnd* second = nullptr;
  // A folder of an account whose tab closed long ago.
  const auto stale_account = [] {
    fs::create_directories(Cache() + "/9");
    std::ofstream(Cache() + "/9/cookies.sqlite") << std::string(1000, 'x');
  };
  std::vector<int> progress;
  const auto clean_with_progress = [&] {
    progress.clear();
    ClearCacheDataWithProgress(Cache(), [&](int percent) { progress.push_back(percent); });
  };
  const auto close_tab = [&](CCefGameWnd& window, int index, int account) {
    auto* page = dynamic_cast<CZURErudavuUI*>(window.GetTabSet().GetTabPages()->GetItemAt(index));
    ASSERT_NE(page, nullptr);
    CefRefPtr<ZurErudavu> browser = page->GetBrowser();
    window.CloseTab(page->GetBrowserId(), account);
    // Its view goes when the close is done.
    ASSERT_TRUE(WaitFor([&] { return !browser->GetMainFrame(); }, 10000));
    RunFor(500);
  };

  struct Step {
    const char* name;
    std::function<void()> run;
    std::vector<std::string> folders_gone;
  };
  const Step steps[] = {
      {"a game window opened from the logged-in lobby",
       [&] {
         first = &OpenGameWindow();
         // Its first tab shares the lobby's storage, and with it the login.
         live.push_back({"first window's first tab", TabAt(*first, 0), "lobby"});
       },
       {}},
      {"account tabs opened and logged in",
       [&] {
         first->GetTabSet().OpenTab(1, false);
         first->GetTabSet().OpenTab(2, false);
         LogIn(TabAt(*first, 1), "one");
         LogIn(TabAt(*first, 2), "two");
         live.push_back({"account 1's tab", TabAt(*first, 1), "one"});
         live.push_back({"account 2's tab", TabAt(*first, 2), "two"});
       },
       {}},
      {"a second game window",
       [&] {
         second = &OpenGameWindow();
         live.push_back({"second window's first tab", TabAt(*second, 0), "lobby"});
       },
       {}},
      {"a second tab of account 1, then the first of the two closed",
       [&] {
         second->GetTabSet().OpenTab(1, false);
         ASSERT_EQ(LoginOf(TabAt(*second, 1)), "one/one") << "a new tab joins the live login";
         live.erase(live.begin() + 2);  // account 1's tab in the first window
         close_tab(*first, 1, 1);
         live.push_back({"account 1's tab in the second window", TabAt(*second, 1), "one"});
         // The first window's tabs moved up by one.
         live[2].browser = TabAt(*first, 1);
       },
       {}},
      {"the page's clearcache",
       [&] {
         stale_account();
         clean_with_progress();
         ASSERT_FALSE(progress.empty());
         EXPECT_EQ(progress.back(), 100);
         EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
         // What stays is what the live browsers hold: the size the page is shown next.
         EXPECT_GT(kelvo::GetDirectorySize(Cache()), 0U);
       },
       {"9"}},
      {"the game window's one-key clean-up",
       [&] {
         stale_account();
         ASSERT_TRUE(kelvo::SaveRecord("clearmemory", "true"));
         first->OneKeyClean();
       },
       {"9"}},
      {"the main window's one-key clean-up",
       [&] {
         stale_account();
         kelvo::ui::CleanCacheData(Cache());
       },
       {"9"}},
      {"the only tab of account 2 closed",
       [&] {
         live.erase(live.begin() + 2);
         close_tab(*first, 1, 2);
       },
       {"2"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.run();
    if (HasFatalFailure())
      return;
    for (const Live& browser : live)
      EXPECT_EQ(LoginOf(browser.browser), browser.login + "/" + browser.login) << browser.name;
    for (const std::string& folder : step.folders_gone)
      EXPECT_TRUE(WaitFor([&] { return !fs::exists(Cache() + "/" + folder); }, 10000))
          << folder << " still holds:" << Listing(Cache() + "/" + folder);
    EXPECT_TRUE(fs::exists(Cache() + "/interface"));
  }
  // The engine lets go of a closed account's storage after its tab went: nothing of it is
  // written back meanwhile.
  RunFor(2000);
  EXPECT_FALSE(fs::exists(Cache() + "/2")) << Listing(Cache() + "/2");
}

}  // namespace
