// Account tabs log themselves in, through the real client on a display: game windows opened by a
// lobby page, account tabs opened from the sidebar with the mouse, and small pages on the lobby
// host, the portal host and a foreign host that report to their site everything the client does
// to them (the scripts it runs, every value written into a field, the submit). Each site records
// every request it receives, so the test also sees where a password went and where it did not.
//
// One client start serves the whole table: each scene opens one game window on its address, its
// first tab (shared cache) opens by itself, and the scene's account tabs open one after another.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "build_settings.h"
#include "platform/win/text/utf_codec.h"
#include "src/data/trumpet_store.h"
#include "tests/support/real_client/real_client.h"
#include "tools/demo-site/demo_site_server.h"

namespace kelvo::login_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kelvo::demo::DemoRequest;
using kelvo::demo::DemoSiteServer;
using kelvo::test::ChildProcess;
using kelvo::test::ClientSandbox;
using kelvo::test::WaitUntil;
using kelvo::test::XdoDriver;
using kelvo::test::XWindows;

constexpr auto kAddressLimit = 120s;
constexpr auto kTabLimit = 60s;
constexpr auto kFillLimit = 30s;
// How long a page that should see nothing is watched after its load before that is believed.
constexpr auto kQuiet = 3s;

// Where the game window's controls are, in its own coordinates (the window layout's fixed sizes:
// title and tool rows of 40, the sidebar's title row of 35, items of 35 below a 5 pixel margin).
constexpr int kSidebarItemX = 70;
constexpr int kSidebarFirstItemY = 137;
constexpr int kSidebarItemHeight = 35;
constexpr int kRefreshButtonX = 251;
constexpr int kRefreshButtonY = 60;

// --- Accounts, in sidebar order ---

struct Account {
  const char* nickname;
  std::string account;
  std::string password;  // every password holds "pw-", which nothing else the sites see does
  bool auto_login;
};

const std::vector<Account>& Accounts() {
  static const std::vector<Account> accounts = {
      {"自动", "alice", "pw-alice", true},
      {"只填", "bob", "pw-bob", false},
      {"引号", "张\"三\\'四\\\\", "pw-\"引号\"\n第二行\\", true},
      {"空密码", "carol", "", true},
      {"无名", "", "pw-nameless", true},
  };
  return accounts;
}
enum : int { kAlice = 0, kBob, kQuoted, kEmptyPassword, kNoName };
// The window's first tab, which is no sidebar item's: shared cache.
constexpr int kFirstTab = -1;

// --- The sites ---

enum class Site { kLobby, kPortal, kForeign };

std::string WithoutLineBreaks(std::string text) {
  std::erase_if(text, [](char c) { return c == '\n' || c == '\r'; });
  return text;
}

std::string HostPort(const std::string& host, std::uint16_t port) {
  return host + ":" + std::to_string(port);
}

struct Report {
  Site site;
  std::string event;
  std::string page;
  std::string path;
  nlohmann::json data;
};

// What a login profile does to its page when it fills it.
struct Profile {
  const char* prepare;
  const char* name_id;
  const char* password_id;
  const char* submit;
  bool title_click;
};
constexpr Profile kPortalProfile{"opengame_login", "loginname", "loginpassword", "login_submit",
                                 false};
constexpr Profile kRegistrationProfile{"showRegWindows", "name", "password_", "adregister", true};
constexpr Profile kLobbyProfile{"opengame_login", "loginname2", "loginpassword2", "login_submit2",
                                false};

enum class Expect {
  kNothing,  // loaded, and no script ran, no field was written
  kFilled,   // the profile's script ran, both fields written once, no submit
  kSubmitted,
};

struct TabCase {
  const char* what;
  int account;  // sidebar index or kFirstTab
  Expect expect;
  bool reload_after = false;  // then reloaded with the refresh button: the new load sees nothing
};

struct Scene {
  const char* what;
  // The game window's address and where its page finally loads.
  std::string url;
  Site load_site;
  std::string load_path;
  const Profile* profile;
  std::vector<TabCase> tabs;
};

class AutoLoginClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_.ok()) << "no display";
    sandbox_ = std::make_unique<ClientSandbox>(KELVO_TEST_SCRATCH);
    MakePages();

    std::string error;
    DemoSiteServer::Options lobby = sandbox_->SiteOptions();
    lobby.root = pages_;
    // The portal is a server of the test's own, with the test's pages.
    lobby.portal_address.clear();
    ASSERT_TRUE(sandbox_->StartSite(lobby, &error)) << error;
    lobby_host_ = HostPort(lobby.address, lobby.port);

    const std::string portal_host = kelvo::settings::PortalHost;
    const auto colon = portal_host.rfind(':');
    DemoSiteServer::Options portal;
    portal.address = portal_host.substr(0, colon);
    portal.port = static_cast<std::uint16_t>(std::stoi(portal_host.substr(colon + 1)));
    portal.root = pages_;
    portal.identity = sandbox_->authority().IssueServerIdentity(portal.address, 2);
    portal_ = std::make_unique<DemoSiteServer>(portal);
    // The sandbox holds the machine's lock on both addresses; a test that ignores it may still
    // hold the portal's for a while.
    ASSERT_TRUE(WaitUntil([&] { return portal_->Start(&error); }, kAddressLimit))
        << "the portal cannot listen on " << portal_host << ": " << error;
    portal_host_ = portal_host;

    DemoSiteServer::Options foreign;
    foreign.address = "127.0.0.3";
    foreign.root = pages_;
    foreign.identity = sandbox_->authority().IssueServerIdentity(foreign.address, 2);
    foreign_ = std::make_unique<DemoSiteServer>(foreign);
    ASSERT_TRUE(foreign_->Start(&error)) << error;
    foreign_host_ = HostPort(foreign.address, foreign_->port());

    WriteAccounts();
    window_manager_ =
        std::make_unique<kelvo::test::WindowManager>(std::string(KELVO_TEST_SCRATCH) + "/wm", 20s);
    ASSERT_TRUE(window_manager_->ok()) << "no window manager";
  }

  void TearDown() override {
    client_.Kill();
    if (foreign_)
      foreign_->Stop();
    if (portal_)
      portal_->Stop();
    std::error_code ignored;
    if (!pages_.empty())
      fs::remove_all(pages_, ignored);
  }

  // The test's pages in a folder of their own, beside the order file the lobby page polls; a copy
  // of the redirect page also sits below a folder named like the portal's host.
  void MakePages() {
    pages_ = std::string(KELVO_TEST_SCRATCH) + "/pages-" + std::to_string(getpid());
    fs::remove_all(pages_);
    fs::copy(KELVO_LOGIN_PAGES, pages_, fs::copy_options::recursive);
    const std::string in_path = pages_ + "/" + std::string(kelvo::settings::PortalHost) + "/game";
    fs::create_directories(in_path);
    fs::copy_file(pages_ + "/game/redirect.html", in_path + "/redirect.html");
    fs::create_directories(pages_ + "/control");
  }

  // The accounts go into the client's data folder through the data layer, as the account dialog
  // stores them (password protected with the client's key).
  void WriteAccounts() {
    setenv("HOME", sandbox_->home().c_str(), 1);
    setenv("XDG_DATA_HOME", sandbox_->data_home().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (sandbox_->home() + "/config").c_str(), 1);
    for (const Account& a : Accounts()) {
      const std::u16string nickname = kelvo::win::Utf8ToUtf16Lossy(a.nickname);
      ASSERT_NE(kelvo::TrumpetStore::SaveTrumpetEdit(
                    -1, nickname, kelvo::win::Utf8ToUtf16Lossy(a.account),
                    kelvo::win::Utf8ToUtf16Lossy(a.password), a.auto_login),
                -1);
    }
    const auto stored = kelvo::TrumpetStore::ListTrumpets();
    ASSERT_EQ(stored.size(), Accounts().size());
  }

  std::string Url(Site site, const std::string& path) const {
    const std::string& host = site == Site::kLobby    ? lobby_host_
                              : site == Site::kPortal ? portal_host_
                                                      : foreign_host_;
    return "https://" + host + path;
  }

  DemoSiteServer& Server(Site site) {
    return site == Site::kLobby ? sandbox_->site() : site == Site::kPortal ? *portal_ : *foreign_;
  }

  std::vector<Report> Reports() {
    std::vector<Report> reports;
    for (Site site : {Site::kLobby, Site::kPortal, Site::kForeign}) {
      for (const DemoRequest& r : Server(site).Requests()) {
        if (r.method != "POST" || r.path.rfind("/r/", 0) != 0)
          continue;
        nlohmann::json data = nlohmann::json::parse(r.body, nullptr, false);
        if (!data.is_object())
          continue;
        reports.push_back(Report{site, data.value("event", ""), data.value("page", ""),
                                 data.value("path", ""), data});
      }
    }
    return reports;
  }

  std::vector<Report> ReportsOf(const std::string& page) {
    std::vector<Report> found;
    for (Report& r : Reports()) {
      if (r.page == page && r.event != "load")
        found.push_back(std::move(r));
    }
    return found;
  }

  std::set<std::string> LoadedPages() {
    std::set<std::string> pages;
    for (const Report& r : Reports()) {
      if (r.event == "load")
        pages.insert(r.page);
    }
    return pages;
  }

  // The page id of the next new load at `site` and `path` that is none of `known`.
  std::string WaitForNewLoad(const std::set<std::string>& known,
                             Site site,
                             const std::string& path) {
    std::string found;
    WaitUntil(
        [&] {
          for (const Report& r : Reports()) {
            if (r.event == "load" && r.site == site && r.path == path && !known.count(r.page)) {
              found = r.page;
              return true;
            }
          }
          return false;
        },
        kTabLimit);
    return found;
  }

  void StartClient() {
    client_ = sandbox_->Start();
    ASSERT_TRUE(client_.running());
    ASSERT_TRUE(sandbox_->site().WaitFor(
        [](const DemoRequest& r) { return r.method == "GET" && r.path == "/veduz/ready"; }, 1,
        kelvo::test::kStartLimit))
        << "the lobby page was not shown";
    ASSERT_TRUE(WaitUntil(
        [&] { return display_.WindowsTitled(kelvo::test::kMainWindowTitle).size() == 1; }, 20s));
    main_window_ = display_.WindowsTitled(kelvo::test::kMainWindowTitle)[0];
  }

  // Asks the lobby page to open `url`; the new game window once it is shown.
  unsigned long OpenGameWindow(const std::string& url) {
    const auto before = display_.WindowsTitled(kelvo::test::kMainWindowTitle);
    const std::string order = pages_ + "/control/open.json";
    {
      std::ofstream file(order + ".new");
      file << nlohmann::json{{"seq", ++orders_}, {"url", url}}.dump();
    }
    fs::rename(order + ".new", order);
    unsigned long window = 0;
    WaitUntil(
        [&] {
          for (unsigned long w : display_.WindowsTitled(kelvo::test::kMainWindowTitle)) {
            if (std::find(before.begin(), before.end(), w) == before.end())
              window = w;
          }
          return window != 0;
        },
        kTabLimit);
    return window;
  }

  // Opens the tab of `tab.account` in `window`; its page's id once it loaded.
  std::string OpenTab(unsigned long window, const Scene& scene, const TabCase& tab) {
    const std::set<std::string> known = LoadedPages();
    if (tab.account >= 0) {
      EXPECT_TRUE(hands_.Click(window, kSidebarItemX,
                               kSidebarFirstItemY + tab.account * kSidebarItemHeight));
    }
    return WaitForNewLoad(known, scene.load_site, scene.load_path);
  }

  std::string Reload(unsigned long window, const Scene& scene) {
    const std::set<std::string> known = LoadedPages();
    EXPECT_TRUE(hands_.Click(window, kRefreshButtonX, kRefreshButtonY));
    return WaitForNewLoad(known, scene.load_site, scene.load_path);
  }

  // What a filled page must have reported: the profile's script, each field written once with
  // the account's texts (the name only when there is one), the title entry, the submit.
  static std::multiset<std::string> ExpectedEvents(const Profile& p,
                                                   const Account& a,
                                                   Expect expect) {
    std::multiset<std::string> events;
    if (expect == Expect::kNothing)
      return events;
    events.insert(std::string("prepare ") + p.prepare);
    events.insert(std::string("field ") + p.name_id + "=" + a.account);
    events.insert(std::string("field ") + p.password_id + "=" + a.password);
    if (p.title_click)
      events.insert("title 1");
    // The submit reads the fields' values, which the browser keeps without line breaks.
    if (expect == Expect::kSubmitted) {
      events.insert(std::string("submit ") + p.submit + " " + WithoutLineBreaks(a.account) + "|" +
                    WithoutLineBreaks(a.password));
    }
    return events;
  }

  static std::string Describe(const Report& r) {
    if (r.event == "prepare" || r.event == "script")
      return r.event + " " + r.data.value("script", "");
    if (r.event == "field") {
      const auto& value = r.data["value"];
      return "field " + r.data.value("id", "") + "=" +
             (value.is_string() ? value.get<std::string>() : "<null>");
    }
    if (r.event == "title")
      return "title " + std::to_string(r.data.value("index", -1));
    if (r.event == "submit") {
      return "submit " + r.data.value("script", "") + " " + r.data.value("name", "") + "|" +
             r.data.value("password", "");
    }
    return r.event + " " + r.data.dump();
  }

  std::multiset<std::string> EventsOf(const std::string& page) {
    std::multiset<std::string> events;
    for (const Report& r : ReportsOf(page))
      events.insert(Describe(r));
    return events;
  }

  XWindows display_;
  XdoDriver hands_;
  std::unique_ptr<ClientSandbox> sandbox_;
  std::unique_ptr<kelvo::test::WindowManager> window_manager_;
  std::unique_ptr<DemoSiteServer> portal_;
  std::unique_ptr<DemoSiteServer> foreign_;
  std::string pages_;
  std::string lobby_host_, portal_host_, foreign_host_;
  ChildProcess client_;
  unsigned long main_window_ = 0;
  int orders_ = 0;
};

std::string Printable(const std::multiset<std::string>& events) {
  std::ostringstream out;
  for (const auto& e : events)
    out << "\n  " << nlohmann::json(e).dump();
  return out.str();
}

TEST_F(AutoLoginClientTest, AccountTabsFillTheirProfilesFormAndThePasswordGoesNowhereElse) {
  const std::string portal_login = Url(Site::kPortal, "/game/login.html");
  const std::vector<Scene> scenes = {
      {"portal login page",
       portal_login,
       Site::kPortal,
       "/game/login.html",
       &kPortalProfile,
       {
           {"the first tab uses the shared cache", kFirstTab, Expect::kNothing},
           {"auto-login: filled and submitted; a reload fills nothing", kAlice, Expect::kSubmitted,
            true},
           {"no auto-login: filled only", kBob, Expect::kFilled},
           {"quotes, backslashes and a line feed arrive intact", kQuoted, Expect::kSubmitted},
           {"an empty password is written and submitted", kEmptyPassword, Expect::kSubmitted},
           {"an account without a name runs nothing", kNoName, Expect::kNothing},
       }},
      {"portal registration page",
       Url(Site::kPortal, "/yy/reg.html"),
       Site::kPortal,
       "/yy/reg.html",
       &kRegistrationProfile,
       {
           {"first tab", kFirstTab, Expect::kNothing},
           {"auto-login: filled, title switched, registered", kAlice, Expect::kSubmitted},
           {"no auto-login: filled and title switched only", kBob, Expect::kFilled},
       }},
      {"lobby site page",
       Url(Site::kLobby, "/lobby/login.html"),
       Site::kLobby,
       "/lobby/login.html",
       &kLobbyProfile,
       {
           {"first tab", kFirstTab, Expect::kNothing},
           {"auto-login: filled and submitted", kAlice, Expect::kSubmitted},
           {"no auto-login: filled only", kBob, Expect::kFilled},
       }},
      {"portal page that leaves for a foreign site before the fill",
       Url(Site::kPortal, "/game/redirect.html?to=" + Url(Site::kForeign, "/foreign/login.html")),
       Site::kForeign,
       "/foreign/login.html",
       nullptr,
       {
           {"first tab", kFirstTab, Expect::kNothing},
           {"the foreign page's own input_username_password gets nothing", kAlice,
            Expect::kNothing},
       }},
      {"foreign address with the portal's host in its path",
       Url(Site::kForeign, "/" + portal_host_ + "/game/redirect.html?to=" + portal_login),
       Site::kPortal,
       "/game/login.html",
       nullptr,
       {
           {"first tab", kFirstTab, Expect::kNothing},
           {"matches no profile: the portal page it goes on to is not filled", kAlice,
            Expect::kNothing},
       }},
  };

  StartClient();
  if (HasFatalFailure())
    return;

  // Which page of which account may have seen a password.
  std::map<std::string, int> filled_pages;
  for (const Scene& scene : scenes) {
    SCOPED_TRACE(scene.what);
    const unsigned long window = OpenGameWindow(scene.url);
    ASSERT_NE(window, 0u) << "no game window opened for " << scene.url << "\n"
                          << display_.Describe();
    struct Opened {
      const TabCase* tab;
      std::string page;
      int account;
      Expect expect;
    };
    std::vector<Opened> opened;
    for (const TabCase& tab : scene.tabs) {
      SCOPED_TRACE(tab.what);
      const std::string page = tab.account == kFirstTab
                                   ? WaitForNewLoad({}, scene.load_site, scene.load_path)
                                   : OpenTab(window, scene, tab);
      if (page.empty())
        hands_.Screenshot(window, "login_client_failure.png");
      ASSERT_FALSE(page.empty()) << "the tab's page did not load (login_client_failure.png)";
      opened.push_back({&tab, page, tab.account, tab.expect});
      if (tab.expect != Expect::kNothing) {
        ASSERT_NE(scene.profile, nullptr);
        const auto expected = ExpectedEvents(*scene.profile, Accounts()[tab.account], tab.expect);
        filled_pages[page] = tab.account;
        EXPECT_TRUE(WaitUntil([&] { return EventsOf(page).size() >= expected.size(); }, kFillLimit))
            << "reported:" << Printable(EventsOf(page));
      }
      if (tab.reload_after) {
        const std::string reloaded = Reload(window, scene);
        ASSERT_FALSE(reloaded.empty()) << "the refresh button reloaded nothing";
        opened.push_back({&tab, reloaded, tab.account, Expect::kNothing});
      }
    }
    // What the pages saw, once a page that should see nothing had time to see something.
    std::this_thread::sleep_for(kQuiet);
    for (const Opened& o : opened) {
      SCOPED_TRACE(o.tab->what);
      const std::multiset<std::string> expected =
          o.expect == Expect::kNothing
              ? std::multiset<std::string>{}
              : ExpectedEvents(*scene.profile, Accounts()[o.account], o.expect);
      const std::multiset<std::string> seen = EventsOf(o.page);
      EXPECT_EQ(seen, expected) << "expected:" << Printable(expected)
                                << "\nseen:" << Printable(seen);
    }
    display_.AskToClose(window);
    EXPECT_TRUE(WaitUntil([&] { return display_.Geometry(window).width == 0; }, 20s))
        << "the game window did not close";
  }

  // The foreign site never received a password, the game's sites only in the reports of the pages
  // filled for that account, and the client wrote none to its output.
  for (Site site : {Site::kLobby, Site::kPortal, Site::kForeign}) {
    for (const DemoRequest& r : Server(site).Requests()) {
      if (r.path.find("pw-") == std::string::npos && r.body.find("pw-") == std::string::npos)
        continue;
      ASSERT_NE(site, Site::kForeign) << r.method << " " << r.path << " " << r.body;
      const nlohmann::json data = nlohmann::json::parse(r.body, nullptr, false);
      const std::string page = data.is_object() ? data.value("page", "") : "";
      ASSERT_TRUE(filled_pages.count(page)) << r.method << " " << r.path << " " << r.body;
      EXPECT_NE(r.body.find("pw-"), std::string::npos);
    }
  }
  std::ifstream log(sandbox_->log_file());
  std::stringstream output;
  output << log.rdbuf();
  EXPECT_EQ(output.str().find("pw-"), std::string::npos) << "a password in the client's output";
}

}  // namespace
}  // namespace kelvo::login_test
