// A new user's first session, step by step as the lobby and the game window offer it: start, log
// in on the lobby, open a game, set up two accounts in the sidebar with the account dialog and
// open them with the add button (each logs in by itself, side by side), mute, full screen, close.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "tests/e2e/client_session.h"

namespace kelvo::e2e {
namespace {

namespace fs = std::filesystem;
using kelvo::test::WaitUntil;

constexpr char kDialogTitle[] = "游戏管理";
constexpr char kNoteTitle[] = "编辑小号提示";

// The account dialog's controls (skin modify_account.xml, 548 x 378).
struct DialogPoints {
  static constexpr int kEditX = 300;
  static constexpr int kNicknameY = 136, kAccountY = 196, kPasswordY = 256;
  static constexpr int kAutoLoginX = 114, kAutoLoginY = 292;
  static constexpr int kOkX = 414, kOkY = 344;
};

struct Account {
  const char* nickname;
  const char* account;
  const char* password;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class FirstSession : public ClientSession {
 protected:
  // Replaces the text of the edit at x, y of `window`.
  void Fill(unsigned long window, int x, int y, const std::string& text) {
    ClickIn(window, x, y);
    std::vector<std::string> keys{"End"};
    keys.insert(keys.end(), 24, "BackSpace");
    Press(keys);
    EXPECT_TRUE(hands_.Type(text));
  }

  // Sidebar item `index` of `game`: pointer over it (its edit button shows), edit, fill the dialog
  // and save. Keeps a screenshot of the first dialog.
  void EditAccount(unsigned long game, int index, const Account& a, bool keep_screenshot) {
    const int y = GamePoints::ItemY(index);
    hands_.Activate(game);
    ASSERT_TRUE(hands_.MoveTo(game, GamePoints::kItemX, y));
    ASSERT_TRUE(hands_.MoveTo(game, GamePoints::kItemX + 2, y));
    std::vector<unsigned long> dialogs;
    const bool shown = WaitUntil(
        [&] {
          hands_.Click(game, GamePoints::kEditX, y);
          return WaitUntil(
              [&] {
                dialogs = display_.WindowsTitled(kDialogTitle);
                return !dialogs.empty();
              },
              5s);
        },
        60s);
    ASSERT_TRUE(shown) << "no account dialog for item " << index << "\n" << Describe();
    const unsigned long dialog = dialogs[0];
    // A field the dialog finds empty gets a note ("请填写…") and the dialog stays: typing that
    // went astray on a loaded display is typed again.
    for (int attempt = 0; attempt < 3; ++attempt) {
      Fill(dialog, DialogPoints::kEditX, DialogPoints::kNicknameY, a.nickname);
      Fill(dialog, DialogPoints::kEditX, DialogPoints::kAccountY, a.account);
      Fill(dialog, DialogPoints::kEditX, DialogPoints::kPasswordY, a.password);
      if (attempt == 0)
        ClickIn(dialog, DialogPoints::kAutoLoginX, DialogPoints::kAutoLoginY);
      if (keep_screenshot && attempt == 0)
        Screenshot(dialog, "account-dialog.png");
      ClickIn(dialog, DialogPoints::kOkX, DialogPoints::kOkY);
      if (WaitUntil([&] { return display_.WindowsTitled(kDialogTitle).empty(); }, 10s))
        break;
      const auto notes = display_.WindowsTitled(kNoteTitle);
      if (!notes.empty()) {
        hands_.Activate(notes[0]);
        Press({"Return"});
        WaitUntil([&] { return display_.WindowsTitled(kNoteTitle).empty(); }, 10s);
      }
    }
    ASSERT_TRUE(WaitUntil([&] { return display_.WindowsTitled(kDialogTitle).empty(); }, 30s))
        << "the dialog stayed open\n"
        << Describe();
  }

  // What the portal shows to the browser that sent `cookie`: the account in its header.
  std::string AccountShownFor(const std::string& cookie, int game) {
    const std::string out = sandbox_->home() + "/probe.html";
    const std::string bundle = sandbox_->program_folder() + "/curl-ca-bundle.crt";
    const auto options = sandbox_->SiteOptions();
    const std::string url = "https://" + options.portal_address + ":" +
                            std::to_string(options.portal_port) + "/game/" + std::to_string(game) +
                            "?probe=e2e";
    if (!hands_.Run({"curl", "-s", "--cacert", bundle, "-H", "Cookie: " + cookie, "-o", out, url}))
      return {};
    const std::string page = ReadFile(out);
    const std::string label = "当前账号：";
    const auto at = page.find(label);
    if (at == std::string::npos)
      return {};
    const auto end = page.find('<', at);
    return page.substr(at + label.size(), end - at - label.size());
  }
};

TEST_F(FirstSession, LobbyLoginAGameTwoAccountsSideBySideMuteFullScreenCloseAndRestart) {
  StartClientAndWaitForTheLobby();
  Screenshot(main_window_, "main-window.png");
  // The lobby's account corner (#lobby-user and its button), as a user reads it.
  const auto account_corner = [&] {
    return Pixels(main_window_, LobbyPoints::kAccountX, LobbyPoints::kAccountY,
                  LobbyPoints::kAccountW, LobbyPoints::kAccountH);
  };
  const std::string logged_out = account_corner();
  ASSERT_FALSE(logged_out.empty());
  // The one-key clean-up does what the lobby's options say: on by default, written by the page.
  for (const char* record : {"clearlablecache", "clearmemory", "clearlablememory"}) {
    const std::string path = DataFolder() + "/recordData/" + record;
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(path) == "true"; }, 30s))
        << record << ": " << ReadFile(path);
  }
  // The cache figure, which the game windows will make grow.
  const auto cache_figure = [&] {
    hands_.Activate(main_window_);
    return Pixels(main_window_, 900, 470, 100, 26);
  };
  const std::string first_cache_figure = cache_figure();

  // 1. The lobby login: its box takes the focus on its account field.
  ClickIn(main_window_, LobbyPoints::kLoginX, LobbyPoints::kLoginY);
  std::this_thread::sleep_for(1s);  // the box fades in; typing before lands nowhere
  EXPECT_TRUE(hands_.Type("alice"));
  Press({"Tab"});
  EXPECT_TRUE(hands_.Type("pw-alice"));
  Press({"Return"});
  ASSERT_TRUE(log_->WaitFor(
      [](const SiteRequest& r) {
        return r.Is("POST", "/api/lobby-login") && r.FormValue("account") == "alice";
      },
      1, 60s))
      << "the lobby login was not sent";
  // The page reported the login to the client, which keeps it as the primary account.
  const std::string accounts_file = DataFolder() + "/recordData/trumpet";
  EXPECT_TRUE(
      WaitUntil([&] { return ReadFile(accounts_file).find("alice") != std::string::npos; }, 30s))
      << ReadFile(accounts_file);
  EXPECT_EQ(ReadFile(accounts_file).find("pw-alice"), std::string::npos)
      << "the password is stored in clear";
  std::string logged_in;
  EXPECT_TRUE(WaitUntil(
      [&] {
        logged_in = account_corner();
        return !logged_in.empty() && logged_in != logged_out;
      },
      30s))
      << "the lobby does not show the login";

  // 2. A game: its window opens with a first tab.
  const unsigned long game = OpenGame(0);
  ASSERT_NE(game, 0u);
  const kelvo::test::XRect before = display_.Geometry(game);
  // The window starts with the primary account: its sidebar item (the first) is shown opened,
  // on another background than the second item's, which no tab holds yet.
  const auto primary_shown_opened = [&](unsigned long window) {
    hands_.MoveTo(window, 600, 600);
    const std::string first = Pixels(window, 8, GamePoints::ItemY(0) - 5, 4, 10);
    const std::string second = Pixels(window, 8, GamePoints::ItemY(1) - 5, 4, 10);
    return !first.empty() && !second.empty() && first != second;
  };
  EXPECT_TRUE(WaitUntil([&] { return primary_shown_opened(game); }, 30s))
      << "the game window did not start with the primary account";

  // 3. Two accounts set up in the sidebar (items 2 and 3 of the five the window seeds) and
  // opened with the add button: each tab logs in by itself.
  // Latin nicknames: xdotool types characters off the keyboard map through a key it remaps for
  // the moment, which the client's input sometimes misses on a loaded display.
  const Account bob{"Bob", "bob", "pw-bob"}, carol{"Carol", "carol", "pw-carol"};
  EditAccount(game, 1, bob, /*keep_screenshot=*/true);
  EditAccount(game, 2, carol, /*keep_screenshot=*/false);
  const std::string stored = ReadFile(accounts_file);
  for (const char* entry : {R"("account":"bob")", R"("nickname":"Bob")", R"("account":"carol")",
                            R"("nickname":"Carol")"})
    EXPECT_NE(stored.find(entry), std::string::npos) << entry << " in " << stored;
  EXPECT_EQ(stored.find("pw-bob"), std::string::npos) << "a password is stored in clear";

  for (const Account& a : {bob, carol}) {
    ClickIn(game, GamePoints::kAddX, GamePoints::AddY(before.height));
    EXPECT_TRUE(log_->WaitFor(
        [&](const SiteRequest& r) {
          return r.Is("POST", "/api/login") && r.FormValue("account") == a.account &&
                 r.FormValue("password") == a.password;
        },
        1, 90s))
        << a.account << " did not log in";
  }

  // 4. Side by side: the portal shows each account to the browser of its tab.
  std::set<std::string> shown;
  EXPECT_TRUE(WaitUntil(
      [&] {
        for (const SiteRequest& r : log_->Matching(Request("GET", "/game/0"))) {
          if (!r.cookie.empty() && r.QueryValue("probe").empty())
            shown.insert(AccountShownFor(r.cookie, 0));
        }
        return shown.count("bob") == 1 && shown.count("carol") == 1;
      },
      60s))
      << "the game pages do not show both accounts";
  Screenshot(game, "game-window-three-tabs.png");

  // 5. Mute: the option flips (its picture changes) and the client keeps running.
  const auto mute_button = [&] {
    return Pixels(game, GamePoints::kMuteX - 11, GamePoints::kMuteY - 11, 22, 22);
  };
  hands_.MoveTo(game, 600, 600);
  const std::string sound_on = mute_button();
  ASSERT_FALSE(sound_on.empty());
  ClickIn(game, GamePoints::kMuteX, GamePoints::kMuteY);
  hands_.MoveTo(game, 600, 600);  // off the button, which looks different under the pointer
  EXPECT_TRUE(WaitUntil([&] { return mute_button() != sound_on; }, 20s))
      << "the mute option did not flip";
  EXPECT_EQ(client_.WaitForExit(0ms), std::nullopt);

  // 6. Full screen and back: the page takes the whole screen without the tool rows, then the
  // window comes back as it was, tool rows and all.
  const std::string muted = mute_button();
  const auto corner = [&] { return Pixels(game, before.width - 20, before.height - 20, 4, 4); };
  const std::string black(4 * 4 * 3, '\0');
  ClickIn(game, GamePoints::kFullScreenX, GamePoints::kFullScreenY);
  EXPECT_TRUE(WaitUntil([&] { return mute_button() != muted; }, 30s)) << "the tool row stayed";
  EXPECT_TRUE(WaitUntil([&] { return corner() != black; }, 30s))
      << "the page does not fill the screen";
  Screenshot(0, "game-window-full-screen.png");
  Press({"ctrl+alt+x"});
  EXPECT_TRUE(WaitUntil([&] { return mute_button() == muted; }, 30s)) << "the tool row is gone";
  const auto after = display_.Geometry(game);
  EXPECT_EQ(after.width, before.width);
  EXPECT_EQ(after.height, before.height);

  // The lobby's cache figure followed what the game windows stored.
  EXPECT_TRUE(WaitUntil([&] { return cache_figure() != first_cache_figure; }, 30s))
      << "the lobby's cache size did not change";

  // 7. Close: the window manager's close on the main window ends everything with one report.
  display_.AskToClose(main_window_);
  EXPECT_EQ(client_.WaitForExit(60s), std::optional<int>(0));
  EXPECT_TRUE(log_->WaitFor(Request("POST", "/zezodarudi/close"), 1, 30s));
  EXPECT_TRUE(GameWindows(/*shown_only=*/false).empty()) << Describe();

  // 8. A restart: the lobby logs alice in again by itself and shows her as at the end of the
  // last session, and a game window starts with her account.
  const auto lobby_logins = [](const SiteRequest& r) {
    return r.Is("POST", "/api/lobby-login") && r.FormValue("account") == "alice" &&
           r.FormValue("password") == "pw-alice";
  };
  const std::size_t lobby_before = log_->Count(lobby_logins);
  StartClientAndWaitForTheLobby();
  // The game window left open at the close is offered back; this user declines.
  const unsigned long offer = WaitForTheRestoreOffer(60s);
  ASSERT_NE(offer, 0u) << "no offer to reopen the game window\n" << Describe();
  ClickIn(offer, RestoreOfferPoints::kIgnoreX, RestoreOfferPoints::kButtonsY);
  EXPECT_TRUE(
      WaitUntil([&] { return display_.WindowsTitled(RestoreOfferPoints::kTitle).empty(); }, 30s))
      << "the offer stayed";
  EXPECT_TRUE(log_->WaitFor(lobby_logins, lobby_before + 1, 60s))
      << "the lobby did not log in again";
  EXPECT_TRUE(WaitUntil([&] { return account_corner() == logged_in; }, 30s))
      << "the lobby does not show the account after a restart";
  Screenshot(main_window_, "main-window-after-restart.png");
  const unsigned long again = OpenGame(0);
  ASSERT_NE(again, 0u);
  EXPECT_TRUE(WaitUntil([&] { return primary_shown_opened(again); }, 30s))
      << "the game window did not start with the primary account";
  display_.AskToClose(main_window_);
  EXPECT_EQ(client_.WaitForExit(60s), std::optional<int>(0));
}

}  // namespace
}  // namespace kelvo::e2e
