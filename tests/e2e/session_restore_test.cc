// Many accounts at once, as a user meets it. Reopening what was open: two game windows with three
// account tabs, the client ended by the tray menu's exit, by SIGTERM or by kill -9, then started
// again: the offer comes once, "恢复" brings back the same windows with the same tabs in the same
// order, each account tab logged in again as its account, and "忽略" brings back nothing; a damaged
// record brings no offer and is kept aside. And a tab's tooltip shows what its processes cost.
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/e2e/client_session.h"

namespace kelvo::e2e {
namespace {

namespace fs = std::filesystem;
using kelvo::test::WaitUntil;

enum class End { kTrayExit, kTerminate, kKill };
enum class Answer { kRestore, kIgnore };

struct RestoreCase {
  const char* name;
  End end;
  Answer answer;
};

const RestoreCase kCases[] = {
    {"TrayExitThenRestore", End::kTrayExit, Answer::kRestore},
    {"SigtermThenRestore", End::kTerminate, Answer::kRestore},
    {"KillThenRestore", End::kKill, Answer::kRestore},
    {"KillThenIgnore", End::kKill, Answer::kIgnore},
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each window of the record as "address: account, account, ...".
std::vector<std::string> RecordedWindows(const std::string& text) {
  std::vector<std::string> windows;
  const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
  if (!document.is_object() || !document.contains("windows"))
    return windows;
  for (const nlohmann::json& window : document["windows"]) {
    std::string line = window.value("url", "") + ":";
    for (const nlohmann::json& tab : window["tabs"])
      line += " " + tab.dump();
    windows.push_back(line);
  }
  return windows;
}

// The accounts of the sidebar's second and third items, set up to log in by themselves. The
// first item's account is not: the demo lobby would log in with the list's first account and make
// it the primary one, and the windows' first tabs would be its instead of tabs of their own.
struct Login {
  int id;
  const char* account;
  const char* password;
};
constexpr Login kLogins[] = {{2, "ben", "pw-ben"}, {3, "cai", "pw-cai"}};

class SessionRestore : public ClientSession, public ::testing::WithParamInterface<RestoreCase> {
 protected:
  // The account list as an earlier version left it (passwords not yet protected), before the
  // first start.
  void WriteAccounts() {
    nlohmann::json list = nlohmann::json::array();
    list.push_back({{"id", 1}, {"nickname", "Acc1"}, {"auto_login", false}});
    for (const Login& login : kLogins) {
      list.push_back({{"id", login.id},
                      {"nickname", std::string("Acc") + std::to_string(login.id)},
                      {"account", login.account},
                      {"password", login.password},
                      {"auto_login", true}});
    }
    fs::create_directories(DataFolder() + "/recordData");
    std::ofstream(DataFolder() + "/recordData/trumpet") << list.dump();
  }
  // How often the site took `login`'s password so far.
  std::size_t LoginsOf(const Login& login) {
    return log_->Count([&](const SiteRequest& r) {
      return r.Is("POST", "/api/login") && r.FormValue("account") == login.account &&
             r.FormValue("password") == login.password;
    });
  }

  std::string RecordPath() const { return DataFolder() + "/game_windows.json"; }
  std::vector<std::string> Recorded() { return RecordedWindows(ReadFile(RecordPath())); }
  // The record's file as it is now: every write replaces it with a new one.
  ino_t RecordFile() const {
    struct stat st {};
    return stat(RecordPath().c_str(), &st) == 0 ? st.st_ino : 0;
  }

  // Opens a tab for the sidebar account at `index` of `window`.
  void OpenAccountTab(unsigned long window, int index) {
    ClickIn(window, GamePoints::kItemX, GamePoints::ItemY(index));
  }

  void EndTheClient(End end) {
    switch (end) {
      case End::kTrayExit: {
        const auto items = tray_->WaitForItems(30s);
        ASSERT_EQ(items.size(), 1u) << "the client's tray icon did not register";
        for (int attempt = 0; attempt < 10 && client_.running(); ++attempt) {
          ASSERT_TRUE(kelvo::test::TestTrayHost::Click(items[0], "ContextMenu", 600, 600));
          std::this_thread::sleep_for(1s);
          Press({"Up", "Return"});
          client_.WaitForExit(5s);
        }
        break;
      }
      case End::kTerminate:
        ASSERT_EQ(kill(client_.pid(), SIGTERM), 0);
        client_.WaitForExit(60s);
        break;
      case End::kKill:
        ASSERT_EQ(kill(client_.pid(), SIGKILL), 0);
        client_.WaitForExit(60s);
        break;
    }
    ASSERT_FALSE(client_.running()) << "the client did not end\n" << Describe();
  }
};

TEST_P(SessionRestore, TheSameWindowsAndTabsComeBackOnlyWhenAsked) {
  const RestoreCase& c = GetParam();
  WriteAccounts();
  StartClientAndWaitForTheLobby();
  const unsigned long first = OpenGame(0);
  ASSERT_NE(first, 0u);
  OpenAccountTab(first, 0);
  ASSERT_TRUE(WaitUntil([&] { return Recorded().size() == 1 && Recorded()[0].size() > 0; }, 30s));
  const unsigned long second = OpenGame(1);
  ASSERT_NE(second, 0u);
  OpenAccountTab(second, 1);
  OpenAccountTab(second, 2);
  // Two windows: the first with its own tab and account 1, the second with its own tab and
  // accounts 2 and 3.
  std::vector<std::string> before;
  ASSERT_TRUE(WaitUntil(
      [&] {
        before = Recorded();
        return before.size() == 2 && before[0].ends_with(" 1") && before[1].ends_with(" 2 3");
      },
      60s))
      << ReadFile(RecordPath());

  for (const Login& login : kLogins) {
    EXPECT_TRUE(WaitUntil([&] { return LoginsOf(login) > 0; }, 90s))
        << login.account << " did not log in";
  }

  EndTheClient(c.end);
  EXPECT_EQ(Recorded(), before) << "the end changed the record";
  const ino_t ended_with = RecordFile();
  std::vector<std::size_t> logins_before;
  for (const Login& login : kLogins)
    logins_before.push_back(LoginsOf(login));

  StartClientAndWaitForTheLobby();
  const unsigned long offer = WaitForTheRestoreOffer(60s);
  ASSERT_NE(offer, 0u) << "no offer to reopen\n" << Describe();
  EXPECT_TRUE(GameWindows().empty()) << "windows opened before the answer";
  Screenshot(offer, "restore_offer.png");
  ClickIn(
      offer,
      c.answer == Answer::kRestore ? RestoreOfferPoints::kRestoreX : RestoreOfferPoints::kIgnoreX,
      RestoreOfferPoints::kButtonsY);

  if (c.answer == Answer::kRestore) {
    EXPECT_TRUE(WaitUntil([&] { return GameWindows().size() == 2; }, 60s)) << Describe();
    // Every tab back, in order, each window as it was: the record is written again from the
    // windows' tab buttons once the last tab has loaded.
    EXPECT_TRUE(WaitUntil([&] { return RecordFile() != ended_with && Recorded() == before; }, 120s))
        << ReadFile(RecordPath()) << "\n"
        << Describe();
    // Each restored account tab, on a storage of its own emptied at the start, logs in again.
    for (std::size_t i = 0; i < std::size(kLogins); ++i) {
      EXPECT_TRUE(WaitUntil([&] { return LoginsOf(kLogins[i]) > logins_before[i]; }, 90s))
          << kLogins[i].account << " did not log in after 恢复";
    }
  } else {
    EXPECT_TRUE(WaitUntil([&] { return Recorded().empty(); }, 30s)) << ReadFile(RecordPath());
    std::this_thread::sleep_for(3s);
    EXPECT_TRUE(GameWindows().empty()) << Describe();
    for (std::size_t i = 0; i < std::size(kLogins); ++i)
      EXPECT_EQ(LoginsOf(kLogins[i]), logins_before[i]) << kLogins[i].account << " logged in";
  }
  EXPECT_TRUE(display_.WindowsTitled(RestoreOfferPoints::kTitle).empty()) << "the offer stayed";
}

INSTANTIATE_TEST_SUITE_P(Ends,
                         SessionRestore,
                         ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RestoreCase>& param) {
                           return std::string(param.param.name);
                         });

class AccountCost : public ClientSession {};

// The real client with its own web-process extension names each tab's page process: the tab's
// tooltip shows a memory figure for it, not the unknown mark.
TEST_F(AccountCost, ATabsTooltipShowsWhatItsProcessesCost) {
  StartClientAndWaitForTheLobby();
  const unsigned long game = OpenGame(0);
  ASSERT_NE(game, 0u);
  std::this_thread::sleep_for(2s);  // the page's process has named itself
  const std::regex cost("内存 ([0-9]+) MB · CPU ([0-9]+%|--)");
  std::smatch match;
  std::string shown;
  const bool found = WaitUntil(
      [&] {
        // Resting on the first tab button (the title row, right of the sidebar).
        hands_.Activate(game);
        hands_.MoveTo(game, 300, 20);
        shown = Describe();
        return std::regex_search(shown, match, cost) && std::stol(match[1]) > 0;
      },
      30s);
  EXPECT_TRUE(found) << shown;
}

class DamagedSessionRecord : public ClientSession {};

TEST_F(DamagedSessionRecord, BringsNoOfferAndIsKeptAside) {
  const std::string text = R"({"windows":[{"url":"https://)";
  fs::create_directories(DataFolder());
  std::ofstream(DataFolder() + "/game_windows.json") << text;
  StartClientAndWaitForTheLobby();
  std::this_thread::sleep_for(5s);
  EXPECT_TRUE(display_.WindowsTitled(RestoreOfferPoints::kTitle).empty()) << Describe();
  EXPECT_EQ(ReadFile(DataFolder() + "/game_windows.json:unreadable"), text);
  EXPECT_EQ(client_.WaitForExit(0ms), std::nullopt) << "the client ended";
}

}  // namespace
}  // namespace kelvo::e2e
