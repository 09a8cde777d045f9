// Page commands over the engine double: who may send them, what each does, and what goes back.
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "build_settings.h"
#include "platform/win/system/module_path.h"
#include "platform/win/system/registry.h"
#include "platform/win/system/work_queue.h"
#include "src/browser/cef_client_handler.h"
#include "src/browser/hotkey_binding.h"
#include "src/browser/page_command_dispatcher.h"
#include "src/browser/page_queries.h"
#include "src/browser/update_command.h"
#include "src/data/data_directory.h"
#include "src/data/trumpet_store.h"
#include "src/renderer/page_messages.h"
#include "tests/browser/browser_test_env.h"

namespace kelvo::browser_test {
namespace {

struct ShellCall {
  std::u16string file;
};
std::vector<ShellCall> g_shell_calls;
// Stands in for the shell's open call and keeps the file it was given. The shell reports success
// by a value above 32, which 42 satisfies.
HINSTANCE RecordingShell(HWND, const WCHAR*, const WCHAR* file, const WCHAR*, const WCHAR*, INT) {
  g_shell_calls.push_back({file ? file : u""});
  return reinterpret_cast<HINSTANCE>(42);
}

// Records what reaches the main window: hotkeys, the primary account, closing.
class MainWindowRecorder {
 public:
  MainWindowRecorder() {
    // A window class name can be registered only once per process, so the static initialiser does
    // it for the first recorder and later ones reuse the class.
    static const bool registered = [] {
      WNDCLASSEXW wc;
      wc.lpfnWndProc = Proc;
      wc.lpszClassName = u"KelvoPageCommandMain";
      return RegisterClassExW(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    // Passing `this` as the creation parameter is what lets the static Proc find its recorder.
    hwnd_ = CreateWindowExW(0, u"KelvoPageCommandMain", u"Kelvo", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                            100, nullptr, nullptr, nullptr, this);
  }
  ~MainWindowRecorder() {
    if (IsWindow(hwnd_))
      DestroyWindow(hwnd_);
  }
  HWND hwnd() const { return hwnd_; }
  std::vector<Received> received;

 private:
  // The recorder's address is stored at WM_NCCREATE; messages that come earlier find a null
  // pointer and take the default path. Recorded messages end here with 0, so WM_CLOSE does not
  // destroy the window and one test can receive it several times.
  static LRESULT Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<MainWindowRecorder*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self != nullptr && (message == WM_SET_HOTKEY || message == WM_SET_PRIMARY_ACCOUNT ||
                            message == WM_HOTKEY || message == WM_CLOSE)) {
      self->received.push_back({message, wparam, lparam, u""});
      return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  HWND hwnd_ = nullptr;
};

std::string Lobby() {
  return std::string("https://") + kelvo::settings::LobbyHost;
}
std::string Portal() {
  return std::string("https://") + kelvo::settings::PortalHost;
}

// The browser sits in owner_, a child of host_, and window actions are to reach host_. The main
// window is separate, so a test can tell which of the two a command touched. Send() delivers a
// command as if from a page of the given origin; the results are then read from main_.received,
// browser_->sent and g_shell_calls.
class PageCommandTest : public BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    // Both folders lead into the test's own root, so settings stored by way of these variables do
    // not land in the user's home.
    setenv("XDG_CONFIG_HOME", (root() + "/config").c_str(), 1);
    setenv("HOME", root().c_str(), 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    g_shell_calls.clear();
    kelvo::hotkey::SetBossKeyText("");
    kelvo::page::SetCommandMainWindow(main_.hwnd());
    handler_ = new CCefClientHandler();
    // The recorder replaces the real shell before the browser exists, so no test can open a
    // program on the machine.
    handler_->SetShellOpen(RecordingShell);
    handler_->SetOwnerWindow(owner_.hwnd());
    CefWindowInfo info;
    info.parent_window = owner_.hwnd();
    ASSERT_TRUE(ZurErudavuHost::CreateBrowser(info, handler_.get(), Lobby() + "/",
                                              CefBrowserSettings(), nullptr));
    browser_ = FakeEngine::Get().Last();
    FakeEngine::Get().AfterCreated(*browser_);
    ShowWindow(host_.hwnd(), SW_SHOW);
    ShowWindow(main_.hwnd(), SW_SHOW);
    Pump();
    // Whatever was sent to the page while the browser was being created is dropped, so Returned()
    // lists only answers to the test's own commands.
    browser_->sent.clear();
  }
  void TearDown() override {
    // A running update and the command code both refer to main_, so the update is cancelled and
    // the window unset before the loop is pumped and the fixture's windows go away.
    kelvo::update::CancelUpdate();
    kelvo::page::SetCommandMainWindow(nullptr);
    Pump();
    handler_ = nullptr;
    BrowserTest::TearDown();
  }

  // A message named `name` with entry 0 {key: text...}, from a document of `origin`.
  static CefRefPtr<CefProcessMessage> Command(
      const std::string& name,
      const std::vector<std::pair<std::string, std::string>>& texts = {}) {
    CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create(CefString(name));
    // Without texts the argument list stays empty, which is how tests send a command that lacks
    // its arguments.
    if (!texts.empty()) {
      CefRefPtr<CefDictionaryValue> d = CefDictionaryValue::Create();
      for (const auto& [k, v] : texts)
        d->SetString(CefString(k), CefString(v));
      m->GetArgumentList()->SetDictionary(0, d);
    }
    return m;
  }
  // The call has to return true for an untrusted origin as well, although nothing comes of the
  // command. Pump() then delivers what was posted, so callers can check the windows right away.
  void Send(CefRefPtr<CefProcessMessage> message, const std::string& origin = Lobby()) {
    EXPECT_TRUE(FakeEngine::Get().MessageFromRenderer(*browser_, message, origin, 7));
    Pump();
  }
  std::vector<std::string> Returned() {
    std::vector<std::string> names;
    for (const auto& m : browser_->sent)
      names.push_back(m->GetName().ToString());
    return names;
  }
  std::vector<UINT> MainMessages() {
    std::vector<UINT> messages;
    for (const auto& r : main_.received)
      messages.push_back(r.message);
    return messages;
  }
  static std::string AutostartValue() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", 0,
                      KEY_READ, &key) != ERROR_SUCCESS) {
      return "<no key>";
    }
    std::vector<char> buffer(8192);
    DWORD size = static_cast<DWORD>(buffer.size());
    const LSTATUS status = RegQueryValueExA(key, "wrenfold", nullptr, nullptr,
                                            reinterpret_cast<BYTE*>(buffer.data()), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? std::string(buffer.data()) : "<none>";
  }

  MainWindowRecorder main_;
  RecordingWindow host_;
  // Needs host_ as its parent and must therefore stay declared after it, since members are
  // constructed in that order.
  RecordingWindow owner_{host_.hwnd(), WS_CHILD | WS_VISIBLE};
  CefRefPtr<CCefClientHandler> handler_;
  FakeBrowser* browser_ = nullptr;
};

// From a trusted origin, "updatehotkey" posts to the main window and returns nothing, the unknown
// name goes back to the page, and "close" does both. From the others, neither list may get an
// entry. Scheme, host and port must all match, as each refused address shows.
TEST_F(PageCommandTest, OnlyTrustedSendersReachTheCommands) {
  const std::string lobby = kelvo::settings::LobbyHost;
  struct Sender {
    std::string origin;
    bool trusted;
  } senders[] = {
      {Lobby(), true},
      {Portal(), true},
      {"http://" + lobby, false},
      {"https://" + lobby.substr(0, lobby.rfind(':')) + ":1", false},
      {"https://evil.example", false},
      {"https://" + lobby.substr(0, lobby.rfind(':')) + ".evil.example", false},
      {"", false},  // about:blank, data: and native code outside any script
  };
  for (const Sender& s : senders) {
    main_.received.clear();
    browser_->sent.clear();
    Send(Command("updatehotkey", {{"name", "刷新页面"}, {"key", "ctrl+R"}}), s.origin);
    Send(Command("something-else"), s.origin);
    Send(Command("close"), s.origin);
    if (s.trusted) {
      EXPECT_EQ(MainMessages(), (std::vector<UINT>{WM_SET_HOTKEY, WM_CLOSE})) << s.origin;
      EXPECT_EQ(Returned(), (std::vector<std::string>{"something-else", "close"})) << s.origin;
    } else {
      EXPECT_TRUE(main_.received.empty()) << s.origin;
      EXPECT_TRUE(browser_->sent.empty()) << s.origin;
    }
  }
}

// "UPDATEHOTKEY" and "Close" work in another case, but "Min" does not minimise and goes back to
// the page like an unknown name. An empty name is returned too.
TEST_F(PageCommandTest, CommandNamesIgnoreCaseWindowActionsDoNot) {
  Send(Command("UPDATEHOTKEY", {{"name", "刷新页面"}, {"key", "ctrl+R"}}));
  Send(Command("Close"));
  Send(Command("Min"));
  Send(Command(""));
  EXPECT_EQ(MainMessages(), (std::vector<UINT>{WM_SET_HOTKEY, WM_CLOSE}));
  EXPECT_EQ(Returned(), (std::vector<std::string>{"Close", "Min", ""}));
  EXPECT_FALSE(IsIconic(host_.hwnd()));
}

TEST_F(PageCommandTest, WindowActionsApplyToTheHostingWindowOnly) {
  Send(Command("min"));
  EXPECT_TRUE(IsIconic(host_.hwnd()));
  Send(Command("restore"));
  EXPECT_FALSE(IsIconic(host_.hwnd()));
  Send(Command("max"));
  EXPECT_TRUE(IsZoomed(host_.hwnd()));
  Send(Command("hide"));
  EXPECT_FALSE(IsWindowVisible(host_.hwnd()));
  // Hiding must leave the main window visible, and none of the four actions is sent back to the
  // page.
  EXPECT_TRUE(IsWindowVisible(main_.hwnd()));
  EXPECT_TRUE(browser_->sent.empty());

  // A handler whose owner window has no parent has nothing to act on.
  handler_->SetOwnerWindow(host_.hwnd());
  Send(Command("restore"));
  EXPECT_FALSE(IsWindowVisible(host_.hwnd()));
}

TEST_F(PageCommandTest, HotkeyBindingsReachTheMainWindow) {
  Send(Command("updatehotkey", {{"name", "隐藏游戏"}, {"key", "Ctrl + Alt + F1"}}));
  ASSERT_EQ(main_.received.size(), 1u);
  // wparam is the action's id, 2 for this name, and lparam the packed binding. The boss key text
  // is kept exactly as the page wrote it, spaces and case included.
  EXPECT_EQ(main_.received[0].wparam, 2u);
  EXPECT_EQ(main_.received[0].lparam, 0x00030070);
  EXPECT_EQ(kelvo::hotkey::BossKeyText(), "Ctrl + Alt + F1");

  // An unknown key, an unknown action and missing arguments each post nothing, and the boss key
  // text from the valid command survives all three.
  main_.received.clear();
  Send(Command("updatehotkey", {{"name", "隐藏游戏"}, {"key", "ctrl+esc"}}));
  Send(Command("updatehotkey", {{"name", "不存在"}, {"key", "ctrl+a"}}));
  Send(Command("updatehotkey"));
  EXPECT_TRUE(main_.received.empty());
  EXPECT_EQ(kelvo::hotkey::BossKeyText(), "Ctrl + Alt + F1");
}

TEST_F(PageCommandTest, AutostartWritesTheExecutablePathForOneOnly) {
  Send(Command("autostart", {{"key", "1"}}));
  const std::string written = AutostartValue();
  ASSERT_NE(written, "<none>");
  std::vector<char> exe(4096);
  const DWORD length = GetModuleFileNameA(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
  EXPECT_EQ(written, std::string(exe.data(), length));
  for (const char* off : {"0", "2", "", "01x"}) {
    Send(Command("autostart", {{"key", "1"}}));
    Send(Command("autostart", {{"key", off}}));
    EXPECT_EQ(AutostartValue(), std::string(off) == "01x" ? written : "<none>") << off;
  }
  // The round with "01x" left the entry in place, so its absence now is the work of this command.
  Send(Command("autostart"));  // no argument: reads as 0
  EXPECT_EQ(AutostartValue(), "<none>");
}

TEST_F(PageCommandTest, PrimaryAccountIsRecordedAndItsIdPosted) {
  CefRefPtr<CefProcessMessage> m =
      Command("setprimaryaccount", {{"account", "player@example"}, {"password", "pw"}});
  m->GetArgumentList()->GetDictionary(0)->SetBool("auto_login", true);
  Send(m);
  // The store works off the window thread; its id arrives as a posted message.
  for (int i = 0; i < 1000 && main_.received.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Pump();
  }
  ASSERT_EQ(main_.received.size(), 1u);
  EXPECT_EQ(main_.received[0].message, WM_SET_PRIMARY_ACCOUNT);
  const int id = static_cast<int>(main_.received[0].wparam);
  const auto stored = kelvo::TrumpetStore::FindTrumpet(id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->account, "player@example");
  EXPECT_EQ(stored->password, "pw");
  EXPECT_TRUE(stored->auto_login);
}

// A login the store could not record leaves the primary account the main window has.
TEST_F(PageCommandTest, APrimaryAccountThatCouldNotBeRecordedPostsNothing) {
  const std::string records = kelvo::GetDataDirectory() + "/recordData";
  ASSERT_TRUE(kelvo::EnsureDirectory(records + "/trumpet:lock"));  // the lock cannot be taken
  Send(Command("setprimaryaccount", {{"account", "player@example"}, {"password", "pw"}}));
  // The store works off the window thread, one job after another: a job queued behind the
  // command's runs once the command's has.
  std::promise<void> behind;
  std::future<void> ran = behind.get_future();
  kelvo::win::QueueWork([&behind] { behind.set_value(); });
  ASSERT_EQ(ran.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  Pump();
  EXPECT_TRUE(main_.received.empty());
  EXPECT_EQ(kelvo::TrumpetStore::GetPrimaryTrumpet(), "null");
}

// The list holds a text where a dictionary belongs, then a dictionary holds a number and a boolean
// where texts belong, and the last two commands have no arguments. None of this may start an
// update or open anything.
TEST_F(PageCommandTest, MalformedArgumentsAreHarmless) {
  CefRefPtr<CefProcessMessage> not_a_dictionary = CefProcessMessage::Create("setprimaryaccount");
  not_a_dictionary->GetArgumentList()->SetString(0, "x");
  Send(not_a_dictionary);
  CefRefPtr<CefProcessMessage> wrong_kinds = CefProcessMessage::Create("updatehotkey");
  CefRefPtr<CefDictionaryValue> d = CefDictionaryValue::Create();
  d->SetDouble("name", 2);
  d->SetBool("key", true);
  wrong_kinds->GetArgumentList()->SetDictionary(0, d);
  Send(wrong_kinds);
  Send(CefProcessMessage::Create("update"));
  Send(CefProcessMessage::Create("openDefaultBrowser"));
  EXPECT_FALSE(kelvo::update::UpdateRunning());
  EXPECT_TRUE(g_shell_calls.empty());
}

// `getprimaryaccount`'s question is answered here for trusted pages only, with the password in
// the clear (the store opens it); any other asker or question gets nothing.
TEST_F(PageCommandTest, ThePrimaryAccountQuestionIsAnsweredForTrustedPagesOnly) {
  ASSERT_EQ(kelvo::TrumpetStore::RecordPrimaryTrumpet("alice", "pw-alice", true), 1);
  const std::string question = kelvo::page::kPrimaryAccountQuery;
  const struct {
    std::string question, origin;
    bool answered;
  } cases[] = {
      {question, Lobby(), true},
      {question, Portal(), true},
      {question, "http://" + std::string(kelvo::settings::LobbyHost), false},
      {question, "https://elsewhere.example", false},
      {question, "", false},
      {"getprimaryaccount2", Lobby(), false},
      {"", Lobby(), false},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> answer = kelvo::page::AnswerPageQuery(c.question, c.origin);
    EXPECT_EQ(answer.has_value(), c.answered) << c.question << " from " << c.origin;
    if (answer && c.answered) {
      EXPECT_EQ(*answer, kelvo::TrumpetStore::GetPrimaryTrumpet());
    }
  }
  EXPECT_NE(kelvo::page::AnswerPageQuery(question, Lobby())->find("\"password\":\"pw-alice\""),
            std::string::npos);
}

// Only the https address reaches the shell, and the file address is dropped without an answer. The
// name's case matters here: the upper-case form opens nothing and goes back to the page.
TEST_F(PageCommandTest, WebProcessRequestsAreServedHere) {
  Send(Command("openDefaultBrowser", {{"url", "https://help.example/a"}}));
  Send(Command("openDefaultBrowser", {{"url", "file:///usr/bin/xterm"}}));
  Send(Command("OPENDEFAULTBROWSER", {{"url", "https://help.example/b"}}));
  ASSERT_EQ(g_shell_calls.size(), 1u);
  EXPECT_EQ(g_shell_calls[0].file, u"https://help.example/a");
  EXPECT_EQ(Returned(), (std::vector<std::string>{"OPENDEFAULTBROWSER"}));
  Send(Command("clearmemory"));
  // Still the one entry from before, so "clearmemory" was taken and not sent back.
  EXPECT_EQ(Returned().size(), 1u);
}

// The boss key message reaches the main window even though the address ends in ".." and no
// download begins: stepping aside does not depend on a usable name.
TEST_F(PageCommandTest, UpdateStepsAsideAndDownloadsOnlyPlainNames) {
  Send(Command("update", {{"url", "https://127.0.0.1:1/dl/.."}}));
  EXPECT_FALSE(kelvo::update::UpdateRunning());
  ASSERT_EQ(main_.received.size(), 1u);
  EXPECT_EQ(main_.received[0].message, static_cast<UINT>(WM_HOTKEY));
  EXPECT_EQ(main_.received[0].wparam, static_cast<WPARAM>(kelvo::hotkey::kBossKey));
}

TEST(UpdateFileName, OnlyOnePlainNameIsTaken) {
  struct Case {
    std::string url;
    std::optional<std::string> name;
  } cases[] = {
      {"https://dl.example/kelvo/setup.exe", "setup.exe"},
      // The name comes from the path: a query or a fragment never names the file.
      {"https://dl.example/setup.exe?v=2", "setup.exe"},
      {"https://dl.example/setup.exe?y=/.profile", "setup.exe"},
      {"https://dl.example/?y=/.profile", std::nullopt},
      {"https://dl.example/setup.exe#/../.bashrc", "setup.exe"},
      {"setup.exe", "setup.exe"},
      {"", std::nullopt},
      {"https://dl.example/", std::nullopt},
      {"https://dl.example/a/..", std::nullopt},
      {"https://dl.example/a/.", std::nullopt},
      {"https://dl.example/a\\..\\..\\x", "x"},
      {"https://dl.example/%2e%2e", "%2e%2e"},
      {"https://dl.example/a\nb", std::nullopt},
      {"https://dl.example/" + std::string(256, 'a'), std::nullopt},
      {"https://dl.example/" + std::string(255, 'a'), std::string(255, 'a')},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kelvo::update::InstallerFileName(c.url), c.name) << c.url;

  EXPECT_EQ(kelvo::update::InstallerPath("/data", "https://x/setup.exe"), "/data/setup.exe");
  EXPECT_EQ(kelvo::update::InstallerPath("", "https://x/setup.exe"), std::nullopt);
  const std::string deep = "/" + std::string(1000, 'd');
  EXPECT_EQ(kelvo::update::InstallerPath(deep, "https://x/" + std::string(21, 'n')),
            deep + "/" + std::string(21, 'n'));
  EXPECT_EQ(kelvo::update::InstallerPath(deep, "https://x/" + std::string(22, 'n')), std::nullopt);
}

}  // namespace
}  // namespace kelvo::browser_test
