// The one rule for clearing cache folders, over the engine double: a folder a live browser uses
// keeps its files (the engine drops its caches), a folder a sleeping tab holds keeps all of them,
// every other one goes; the page's clearcache reports each file to the page that asked.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "build_settings.h"
#include "platform/engine/cef_browser.h"
#include "platform/engine/cef_cookie.h"
#include "src/browser/browser_cache_folder.h"
#include "src/browser/cef_client_handler.h"
#include "src/data/data_directory.h"
#include "tests/browser/browser_test_env.h"

namespace kelvo::browser_test {
namespace {

namespace fs = std::filesystem;

std::string Lobby() {
  return std::string("https://") + kelvo::settings::LobbyHost;
}

void Write(const std::string& path, std::size_t bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

class CacheFolderTest : public BrowserTest {
 protected:
  static std::string Cache() { return kelvo::GetDataDirectory() + "/cacheData"; }

  // A browser of a client handler of its own on `folder`, announced.
  FakeBrowser* OpenOn(const std::string& folder) {
    CefRefPtr<CCefClientHandler> handler = new CCefClientHandler();
    handlers_.push_back(handler);
    PrepareBrowserCacheFolder(folder);
    CefWindowInfo info;
    EXPECT_TRUE(ZurErudavuHost::CreateBrowser(info, handler.get(), Lobby() + "/lobby.html",
                                              CefBrowserSettings(), nullptr));
    FakeBrowser* browser = FakeEngine::Get().Last();
    FakeEngine::Get().AfterCreated(*browser);
    Pump();
    return browser;
  }

  // The page's clearcache, as its web process asks for it.
  void PageClearsTheCache(FakeBrowser& page) {
    EXPECT_TRUE(FakeEngine::Get().MessageFromRenderer(page, CefProcessMessage::Create("clearcache"),
                                                      Lobby(), 7));
    Pump();
  }

  static std::vector<std::string> Scripts(const FakeBrowser& b) {
    std::vector<std::string> codes;
    for (const auto& s : b.scripts)
      codes.push_back(s.code);
    return codes;
  }

  std::vector<CefRefPtr<CCefClientHandler>> handlers_;
};

TEST_F(CacheFolderTest, PageClearCacheKeepsLiveFoldersRemovesTheRestAndReportsEachFile) {
  FakeBrowser* lobby = OpenOn(Cache() + "/interface");
  Write(Cache() + "/interface/cookies.sqlite", 100);
  Write(Cache() + "/interface/localstorage/x", 100);
  OpenOn(Cache() + "/3");
  Write(Cache() + "/3/cookies.sqlite", 100);
  Write(Cache() + "/9/cookies.sqlite", 200);  // an account with no open tab
  Write(Cache() + "/trumpet_navigation", 300);

  // What the page should hear: one call per file in listing order, live files counted as done.
  std::vector<std::string> expected;
  std::uint64_t done = 0;
  const std::uint64_t total = 800;
  for (fs::recursive_directory_iterator it(Cache()), end; it != end; ++it) {
    if (it->is_regular_file()) {
      done += it->file_size();
      expected.push_back("updatecacheprocess(" + std::to_string(done * 100 / total) + ")");
    }
  }
  lobby->scripts.clear();
  PageClearsTheCache(*lobby);

  EXPECT_EQ(Scripts(*lobby), expected);
  for (const auto& s : lobby->scripts)
    EXPECT_EQ(s.url, lobby->url) << "run in the asking page's main frame";
  EXPECT_TRUE(fs::exists(Cache() + "/interface/cookies.sqlite"));
  EXPECT_TRUE(fs::exists(Cache() + "/interface/localstorage/x"));
  EXPECT_TRUE(fs::exists(Cache() + "/3/cookies.sqlite"));
  EXPECT_FALSE(fs::exists(Cache() + "/9"));
  EXPECT_FALSE(fs::exists(Cache() + "/trumpet_navigation"));
  // The engine drops the caches of exactly the live folders.
  std::vector<std::string> cleared = FakeEngine::Get().cleared_paths;
  std::sort(cleared.begin(), cleared.end());
  EXPECT_EQ(cleared, (std::vector<std::string>{Cache() + "/3", Cache() + "/interface"}));
}

TEST_F(CacheFolderTest, PageClearCacheOfNothingReportsNothingAndNeverFollowsALink) {
  FakeBrowser* page = OpenOn("");
  PageClearsTheCache(*page);  // no cache folder
  EXPECT_TRUE(page->scripts.empty());
  fs::create_directories(Cache() + "/empty");
  PageClearsTheCache(*page);
  EXPECT_TRUE(page->scripts.empty());
  EXPECT_FALSE(fs::exists(Cache()));

  Write(root() + "/outside/keep", 10);
  fs::create_directories(Cache());
  fs::create_directory_symlink(root() + "/outside", Cache() + "/link");
  PageClearsTheCache(*page);
  EXPECT_TRUE(fs::exists(root() + "/outside/keep"));
  EXPECT_FALSE(fs::exists(Cache()));

  // A page the client does not trust clears nothing.
  Write(Cache() + "/a", 10);
  EXPECT_TRUE(FakeEngine::Get().MessageFromRenderer(*page, CefProcessMessage::Create("clearcache"),
                                                    "https://elsewhere.example", 7));
  Pump();
  EXPECT_TRUE(fs::exists(Cache() + "/a"));
}

TEST_F(CacheFolderTest, AClosedTabsFolderGoesOnlyWhenNoOtherLiveBrowserUsesIt) {
  struct Case {
    const char* name;
    bool another_tab;   // a second tab of the same account stays open
    bool sleeping_tab;  // a tab of the account sleeps (holds the folder, has no browser)
    bool removed;
  };
  const Case cases[] = {
      {"the account's only tab", false, false, true},
      {"one of two tabs of the account", true, false, false},
      {"the account's only awake tab, another one asleep", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = Cache() + "/4";
    FakeBrowser* closing = OpenOn(folder);
    if (c.another_tab)
      OpenOn(folder);
    std::optional<CacheFolderHold> sleeping;
    if (c.sleeping_tab)
      sleeping.emplace(folder);
    Write(folder + "/cookies.sqlite", 10);
    CCefClientHandler* handler =
        handlers_[c.another_tab ? handlers_.size() - 2 : handlers_.size() - 1].get();
    RemoveCacheFolderWhenClosed(handler, folder);
    EXPECT_TRUE(fs::exists(folder + "/cookies.sqlite")) << "removed from under a live browser";
    FakeEngine::Get().FinishClose(*closing);
    Pump();
    EXPECT_EQ(!fs::exists(folder), c.removed);
    EXPECT_TRUE(FakeEngine::Get().cleared_paths.empty());
    for (const auto& b : FakeEngine::Get().browsers) {
      if (!b->closed)
        FakeEngine::Get().FinishClose(*b);
    }
    fs::remove_all(Cache());
  }
}

TEST_F(CacheFolderTest, AnAccountsCacheClearKeepsAnOpenTabsLogin) {
  const std::string folder = Cache() + "/6";
  FakeBrowser* tab = OpenOn(folder);
  Write(folder + "/cookies.sqlite", 10);
  EXPECT_FALSE(ClearCacheFolder(folder));
  EXPECT_TRUE(fs::exists(folder + "/cookies.sqlite"));
  EXPECT_EQ(FakeEngine::Get().cleared_paths, std::vector<std::string>{folder});
  FakeEngine::Get().FinishClose(*tab);
  EXPECT_TRUE(ClearCacheFolder(folder));
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(CacheFolderTest, ASleepingTabsFolderOutlastsEveryClearAndItsBrowsersClose) {
  const std::string folder = Cache() + "/7";
  FakeBrowser* tab = OpenOn(folder);
  Write(folder + "/cookies.sqlite", 10);
  CacheFolderHold hold(folder + "/");  // named another way: still the same folder
  FakeEngine::Get().FinishClose(*tab);
  Pump();
  ASSERT_EQ(FakeEngine::Get().browsers.size(), 1U);
  EXPECT_TRUE(CacheFolderInUse(folder));

  // Every clear leaves it whole, and the engine is not asked to clear it either: with no browser
  // on it, the engine would empty it.
  EXPECT_FALSE(ClearCacheFolder(folder));
  ClearCacheDataWithProgress(Cache(), [](int) {});
  RemoveCacheFolderWhenClosed(nullptr, folder);
  // The next browser on it (the tab waking) joins what is there instead of an emptied folder.
  OpenOn(folder);
  EXPECT_TRUE(fs::exists(folder + "/cookies.sqlite"));
  EXPECT_TRUE(FakeEngine::Get().cleared_paths.empty());
  FakeEngine::Get().FinishClose(*FakeEngine::Get().Last());
  Pump();

  // Once the tab lets go (it closed for good), the rule for unused folders holds again.
  CacheFolderHold moved = std::move(hold);
  EXPECT_TRUE(CacheFolderInUse(folder));
  moved.Release();
  EXPECT_FALSE(CacheFolderInUse(folder));
  EXPECT_TRUE(ClearCacheFolder(folder));
  EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
}  // namespace kelvo::browser_test
