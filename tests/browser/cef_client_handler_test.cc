/*
 * Checks what the browser client handler posts to its owner window and when it starts the user's
 * own browser. Engine events go from the fake engine into the handler, which answers with window
 * messages or with a call to the shell function set on it. The shell double records into file
 * globals and the window into its received list, so a test clears both before the step it
 * measures. The fixture supplies a handler, an owner window and one announced browser, with the
 * launch limit at zero. Tests with message texts often end by counting those still pending.
 */
#include "src/browser/cef_client_handler.h"

#include <string>
#include <vector>

#include "build_settings.h"
#include "src/browser/open_externally.h"
#include "src/browser/popup_policy.h"
#include "tests/browser/browser_test_env.h"

namespace kelvo::browser_test {
namespace {

// What the handler asked the shell to do, and what the shell answers.
struct ShellCall {
  std::u16string operation, file, parameters;
  int show;
  // The defaulted comparison covers the four fields, so an EXPECT_EQ on a vector of calls checks
  // operation, file, parameters and show mode, and their order, at once.
  bool operator==(const ShellCall&) const = default;
};
// The handler takes a plain function, which can carry no state of its own, so the record and the
// answer are globals. They outlive a test, and SetUp has to reset them.
std::vector<ShellCall> g_shell_calls;
// ShellExecute reports success with a value above 32, so 42 stands for a launch that worked; a
// test sets a lower value to reach the failure path.
INT_PTR g_shell_result = 42;

HINSTANCE RecordingShell(HWND,
                         const WCHAR* op,
                         const WCHAR* file,
                         const WCHAR* params,
                         const WCHAR*,
                         INT show) {
  // A shell call may pass null for an operation, file or parameter string, and building a
  // u16string from null is undefined, so null is recorded as an empty string.
  g_shell_calls.push_back(
      {op ? op : u"", file ? file : u"", params ? params : u"", static_cast<int>(show)});
  return reinterpret_cast<HINSTANCE>(g_shell_result);
}

class ClientHandlerTest : public BrowserTest {
 protected:
  // The order matters: the shell double and the owner window are set before the browser is
  // created, so that no launch reaches the real shell and the creation message has a window to go
  // to. The final Pump delivers WM_TAB_CREATED into owner_.received, where it stays until a test
  // clears it.
  void SetUp() override {
    BrowserTest::SetUp();
    g_shell_calls.clear();
    g_shell_result = 42;
    handler_ = new CCefClientHandler();
    handler_->SetShellOpen(RecordingShell);
    // Each case below is a launch of its own; the limit between launches is tested on its own.
    handler_->SetLaunchInterval(CLaunchLimit::Clock::duration::zero());
    handler_->SetOwnerWindow(owner_.hwnd());
    CefWindowInfo info;
    info.parent_window = owner_.hwnd();
    ASSERT_TRUE(ZurErudavuHost::CreateBrowser(info, handler_.get(), "https://lobby.example/",
                                              CefBrowserSettings(), nullptr));
    // The fake engine hands out a plain pointer to its newest browser. It is taken right after
    // CreateBrowser, because a later creation changes what Last() answers.
    browser_ = FakeEngine::Get().Last();
    engine().AfterCreated(*browser_);
    Pump();
  }
  // Delivers what is still queued while the handler and the owner window exist, then lets go of
  // the handler before the base class tears down the environment.
  void TearDown() override {
    Pump();
    handler_ = nullptr;
    BrowserTest::TearDown();
  }

  static FakeEngine& engine() { return FakeEngine::Get(); }
  // Pumps first, because the handler posts its messages instead of sending them; reading
  // owner_.received directly would miss those still queued. The result is a reference to the live
  // list, so a later clear or pump changes it.
  std::vector<Received>& Posted() {
    Pump();
    return owner_.received;
  }
  WPARAM id() const { return static_cast<WPARAM>(browser_->GetIdentifier()); }

  RecordingWindow owner_;
  CefRefPtr<CCefClientHandler> handler_;
  FakeBrowser* browser_ = nullptr;
};

// Runs two browsers through one handler and compares the whole message sequence at the end, so a
// message that is lost, doubled or out of order fails the test.
TEST_F(ClientHandlerTest, FirstBrowserIsKeptAndEveryNotificationCarriesItsId) {
  EXPECT_EQ(handler_->GetBrowserId(), browser_->GetIdentifier());
  EXPECT_EQ(handler_->GetBrowser().get(), static_cast<ZurErudavu*>(browser_));
  EXPECT_EQ(Posted(), (std::vector<Received>{{WM_TAB_CREATED, id(), 0, u""}}));
  owner_.received.clear();

  // A second browser of the same client (the developer tools) neither replaces the first nor
  // marks it closing; its notifications carry the first browser's id.
  CefWindowInfo info;
  ZurErudavuHost::CreateBrowser(info, handler_.get(), "about:blank", CefBrowserSettings(), nullptr);
  // From here engine().Last() means the second browser; the first is reachable through browser_
  // alone.
  FakeBrowser* second = engine().Last();
  engine().AfterCreated(*second);
  engine().FinishClose(*second);
  EXPECT_EQ(handler_->GetBrowser().get(), static_cast<ZurErudavu*>(browser_));
  EXPECT_FALSE(handler_->IsClosing());

  engine().LoadStart(*browser_);
  engine().LoadEnd(*browser_);
  engine().FinishClose(*browser_);
  // No Pump has run since FinishClose, so the closing state and the dropped browser reference have
  // to be set within the engine's callback, not when the window handles the posted message.
  EXPECT_TRUE(handler_->IsClosing());
  EXPECT_FALSE(handler_->GetBrowser());
  // A title that arrives after the close is still posted with the first browser's id, which works
  // because the handler keeps the id after it has let go of the browser.
  engine().Title(*browser_, "after close");

  // Three messages come from the second browser (created, closing, closed) and five from the
  // first, yet all eight carry the first browser's id. The window cannot tell from the id which of
  // the two browsers an event belongs to.
  const std::vector<Received> expected = {
      {WM_TAB_CREATED, id(), 0, u""}, {WM_TAB_CLOSING, id(), 0, u""},
      {WM_TAB_CLOSED, id(), 0, u""},  {WM_TAB_LOADSTART, id(), 0, u""},
      {WM_TAB_LOADEND, id(), 0, u""}, {WM_TAB_CLOSING, id(), 0, u""},
      {WM_TAB_CLOSED, id(), 0, u""},  {WM_TAB_TITLE, id(), 0, u"after close"},
  };
  EXPECT_EQ(Posted(), expected);
  EXPECT_EQ(handler_->GetBrowserId(), browser_->GetIdentifier());
}

TEST_F(ClientHandlerTest, PopupsPostOneMessageEachExceptForTheExternalHost) {
  owner_.received.clear();
  struct Case {
    std::string url;
    bool external;
  };
  // The build's ExternalBrowserHost ("127.0.0.3:<port>").
  const std::string external = kelvo::settings::ExternalBrowserHost;
  // Cuts at the last colon and appends another port, so the host stays the same; a match on the
  // host alone would wrongly send this row to the shell.
  const std::string other_port = external.substr(0, external.rfind(':')) + ":1";
  // The external host counts only as the real host of the address: in a query it is plain data,
  // and before an "@" it is user information, so the host in that row is games.example. The scheme
  // may be in capitals. An empty address is still posted, with empty text.
  const Case cases[] = {
      {"https://games.example/play?id=1", false},
      {"https://" + external + "/offer", true},
      {"HTTP://" + external + "/", true},
      {"https://" + other_port + "/", false},
      {"https://games.example/?next=https://" + external + "/", false},
      {"https://" + external + "@games.example/", false},
      {"", false},
  };
  // The two external rows launch within moments of each other, which works only because SetUp put
  // the launch interval at zero.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    owner_.received.clear();
    g_shell_calls.clear();
    EXPECT_TRUE(engine().Popup(*browser_, c.url)) << "the engine never opens a popup itself";
    if (c.external) {
      EXPECT_TRUE(Posted().empty());
      // An ASSERT, since the next line indexes the first element and would read past an empty
      // vector.
      ASSERT_EQ(g_shell_calls.size(), 1U);
      EXPECT_EQ(g_shell_calls[0].file, CefString(c.url).ToString16());
    } else {
      EXPECT_EQ(Posted(),
                (std::vector<Received>{{WM_TAB_POPUP, id(), 0, CefString(c.url).ToString16()}}));
      EXPECT_TRUE(g_shell_calls.empty());
    }
  }
  // The popup addresses travelled as texts beside their messages; zero shows that the window took
  // over each one it received.
  EXPECT_EQ(PendingMessageTexts(), 0);
}

// The user's browser started by the client on its own (popups to the external host, downloads,
// failed loads) comes at most once every few seconds for one browser, whatever a page asks for;
// popups that came without a gesture are dropped; every other popup is posted.
TEST_F(ClientHandlerTest, LaunchesOfTheUsersBrowserAreLimitedAndUnaskedPopupsDropped) {
  const std::string external = std::string("https://") + kelvo::settings::ExternalBrowserHost;
  // The fixture's handler has its interval at zero, so this test makes one that keeps the default
  // limit, with a browser of its own.
  CefRefPtr<CCefClientHandler> handler = new CCefClientHandler();
  handler->SetShellOpen(RecordingShell);
  handler->SetOwnerWindow(owner_.hwnd());
  CefWindowInfo info;
  info.parent_window = owner_.hwnd();
  ASSERT_TRUE(ZurErudavuHost::CreateBrowser(info, handler.get(), "https://games.example/",
                                            CefBrowserSettings(), nullptr));
  FakeBrowser* browser = FakeEngine::Get().Last();
  engine().AfterCreated(*browser);
  Pump();
  owner_.received.clear();
  g_shell_calls.clear();

  // A burst of every kind of launch: only the first one goes.
  for (int i = 0; i < 20; ++i) {
    // The popup comes first in each round, so "/offer0" is the one request that goes through. The
    // 20 rounds ask 60 times in three ways, which shows that the three share one limit. The loop
    // has to finish within a single interval.
    engine().Popup(*browser, external + "/offer" + std::to_string(i));
    engine().Download(*browser, "https://files.example/a" + std::to_string(i) + ".zip", "a.zip");
    engine().LoadError(*browser, ERR_CONNECTION_REFUSED,
                       "https://down.example/" + std::to_string(i));
  }
  ASSERT_EQ(g_shell_calls.size(), 1U);
  EXPECT_EQ(g_shell_calls[0].file, CefString(external + "/offer0").ToString16());
  // After the interval the next launch goes.
  const auto now = CLaunchLimit::Clock::now();
  // Drives the limit with times passed in, so nothing has to wait. The try at half the interval is
  // refused and does not start the interval again: otherwise the try at exactly one interval, only
  // half an interval later, would be refused too. That last try also shows that the boundary
  // itself is allowed.
  CLaunchLimit limit;
  EXPECT_TRUE(limit.TryLaunch(now));
  EXPECT_FALSE(limit.TryLaunch(now + CLaunchLimit::kInterval / 2));
  EXPECT_TRUE(limit.TryLaunch(now + CLaunchLimit::kInterval));
  // An address that would be refused takes nobody's turn.
  g_shell_calls.clear();
  // A new handler has a limit of its own, so the burst above does not count against it. If the
  // refused file address used up the turn, the https address after it would be dropped and no call
  // recorded.
  CefRefPtr<CCefClientHandler> fresh = new CCefClientHandler();
  fresh->SetShellOpen(RecordingShell);
  fresh->LaunchExternally("file:///etc/passwd");
  fresh->LaunchExternally("https://help.example/");
  EXPECT_EQ(g_shell_calls.size(), 1U);
  g_shell_calls.clear();

  // Popups without a gesture open nothing and post nothing.
  Pump();
  owner_.received.clear();
  engine().Popup(*browser, "https://games.example/unasked", /*user_gesture=*/false);
  engine().Popup(*browser, external + "/unasked", /*user_gesture=*/false);
  EXPECT_TRUE(Posted().empty());
  EXPECT_TRUE(g_shell_calls.empty());
  // A trusted page's script popup (a page command) needs none.
  handler->OnPagePopup("https://games.example/by-script");
  // Uses this browser's identifier, because id() answers for the fixture's browser.
  EXPECT_EQ(Posted(),
            (std::vector<Received>{{WM_TAB_POPUP, static_cast<WPARAM>(browser->GetIdentifier()), 0,
                                    u"https://games.example/by-script"}}));
  EXPECT_EQ(PendingMessageTexts(), 0);
}

// Browsers the client makes take popups from gestures only.
TEST(ClientBrowserSettingsTest, PopupsFromGesturesOnly) {
  // Looks at the settings object alone, with no engine or fixture. The test above covers the
  // second layer, where the handler drops a popup that reaches it without a gesture.
  EXPECT_EQ(kelvo::browser::ClientBrowserSettings().javascript_open_windows, STATE_DISABLED);
}

TEST(ExternalHostTest, HostAndPortExactlyHostInAnyCase) {
  struct Case {
    const char* url;
    const char* host;
    bool on_host;
  };
  const Case cases[] = {
      {"https://Games.Example.COM:8443/x", "games.example.com:8443", true},
      {"https://games.example.com:8443/x", "GAMES.example.com:8443", true},
      {"http://games.example.com/", "games.example.com", true},
      {"https://games.example.com:443/", "games.example.com", true},
      {"https://games.example.com:8443/", "games.example.com", false},
      {"https://games.example.com.evil.test/", "games.example.com", false},
      {"https://evil.test/games.example.com", "games.example.com", false},
      {"ftp://games.example.com/", "games.example.com", false},
      {"not an address", "games.example.com", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsUrlOnHost(c.url, c.host), c.on_host) << c.url << " on " << c.host;
  }
}

TEST_F(ClientHandlerTest, LoadErrorsGoToTheSystemBrowserAndBackExceptCancelledOnes) {
  // ERR_ABORTED reports a load that was cancelled, not one that failed, so neither the launch nor
  // the step back may happen.
  engine().LoadError(*browser_, ERR_ABORTED, "https://games.example/cancelled");
  EXPECT_TRUE(g_shell_calls.empty());
  EXPECT_EQ(browser_->go_backs, 0);

  // No home address has been set in this test, so the failure takes the usual route: the address
  // goes to the shell and the browser goes back one page.
  engine().LoadError(*browser_, ERR_UNKNOWN_URL_SCHEME, "https://games.example/odd");
  EXPECT_EQ(g_shell_calls,
            (std::vector<ShellCall>{{u"open", u"https://games.example/odd", u"", SW_HIDE}}));
  EXPECT_EQ(browser_->go_backs, 1);
}

TEST_F(ClientHandlerTest, NetworkFailuresOfTheOwnSiteAreShownInPlaceAndNeverGoToTheSystemBrowser) {
  handler_->SetHomeAddress("https://lobby.example/veduz/index.html");
  struct Case {
    cef_errorcode_t code;
    const char* url;
    NetworkFailure shown;  // kNone: the usual hand-off (system browser, back)
  };
  const Case cases[] = {
      {ERR_CONNECTION_REFUSED, "https://lobby.example/veduz/index.html", NetworkFailure::kRefused},
      {ERR_CONNECTION_RESET, "https://lobby.example/other", NetworkFailure::kInterrupted},
      {ERR_CONNECTION_CLOSED, "https://lobby.example/", NetworkFailure::kInterrupted},
      {ERR_TIMED_OUT, "https://LOBBY.example:443/", NetworkFailure::kTimedOut},
      {ERR_NAME_NOT_RESOLVED, "https://lobby.example/", NetworkFailure::kUnreachable},
      {ERR_ADDRESS_UNREACHABLE, "https://lobby.example/", NetworkFailure::kUnreachable},
      {ERR_CERT_AUTHORITY_INVALID, "https://lobby.example/", NetworkFailure::kSecurity},
      {ERR_SSL_PROTOCOL_ERROR, "https://lobby.example/", NetworkFailure::kSecurity},
      // Another site, or the same host on another scheme or port: the address goes on as before.
      {ERR_CONNECTION_REFUSED, "https://games.example/", NetworkFailure::kNone},
      {ERR_CONNECTION_REFUSED, "http://lobby.example/", NetworkFailure::kNone},
      {ERR_CONNECTION_REFUSED, "https://lobby.example:8443/", NetworkFailure::kNone},
      {ERR_CONNECTION_REFUSED, "https://lobby.example.evil/", NetworkFailure::kNone},
      // Not the network's fault.
      {ERR_FAILED, "https://lobby.example/", NetworkFailure::kNone},
      {ERR_INVALID_URL, "https://lobby.example/", NetworkFailure::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.url << " " << c.code);
    owner_.received.clear();
    g_shell_calls.clear();
    // The counter lives in the shared browser and adds up, so it is set back for each row to make
    // the expected value 1 or 0.
    browser_->go_backs = 0;
    engine().LoadError(*browser_, c.code, c.url);
    if (c.shown == NetworkFailure::kNone) {
      EXPECT_EQ(g_shell_calls.size(), 1U);
      EXPECT_EQ(browser_->go_backs, 1);
      EXPECT_TRUE(Posted().empty());
      continue;
    }
    EXPECT_TRUE(g_shell_calls.empty());
    EXPECT_EQ(browser_->go_backs, 0) << "the notice stands in for the page";
    // The failure caption is posted before the error message, and the kind of failure travels as a
    // number in the LPARAM with no text.
    EXPECT_EQ(Posted(), (std::vector<Received>{
                            {WM_TAB_TITLE, id(), 0, u"页面无法打开"},
                            {WM_TAB_NETWORK_ERROR, id(), static_cast<LPARAM>(c.shown), u""},
                        }));
    // The retry address is the failed address as the engine reported it, not the home address: the
    // row with "LOBBY.example:443" has to come back with its capitals and its port.
    EXPECT_EQ(handler_->GetRetryAddress(), CefString(c.url));
  }
  EXPECT_EQ(PendingMessageTexts(), 0);
}

TEST_F(ClientHandlerTest, AServerErrorPageIsAFailureAndTheTitleComesBackWithThePage) {
  handler_->SetHomeAddress("https://lobby.example/");
  engine().Title(*browser_, "大厅");
  // Called for its pump: the title message has to arrive before the list is cleared, or it would
  // turn up among the messages expected after the 503.
  Posted();
  owner_.received.clear();
  // LoadEnd passes a status but no address, so the retry address has to come from the browser's
  // current one, set here.
  browser_->url = "https://lobby.example/index";
  engine().LoadEnd(*browser_, 503);
  EXPECT_EQ(
      Posted(),
      (std::vector<Received>{
          {WM_TAB_TITLE, id(), 0, u"页面无法打开"},
          {WM_TAB_NETWORK_ERROR, id(), static_cast<LPARAM>(NetworkFailure::kServerError), u""},
      }));
  EXPECT_EQ(handler_->GetRetryAddress(), CefString("https://lobby.example/index"));

  // The page loads again with the title it had: the tab caption gets it back.
  owner_.received.clear();
  // The engine sends no new title here, so the handler has to have remembered the old one under
  // the failure caption. It posts that title before the load-end message. The later 404 posts no
  // title, since the real one is already back.
  engine().LoadEnd(*browser_, 200);
  EXPECT_EQ(Posted(), (std::vector<Received>{{WM_TAB_TITLE, id(), 0, u"大厅"},
                                             {WM_TAB_LOADEND, id(), 0, u""}}));
  owner_.received.clear();
  engine().LoadEnd(*browser_, 404);
  EXPECT_EQ(Posted(), (std::vector<Received>{{WM_TAB_LOADEND, id(), 0, u""}}))
      << "a 404 is the site's own page";
  EXPECT_EQ(PendingMessageTexts(), 0);
}

TEST_F(ClientHandlerTest, OpenExternallyTakesOnlyWebAddressesAndFallsBack) {
  // Each entry breaks one rule: a scheme other than http or https, no scheme, leading or inner
  // blanks, control characters, or no host. The entry with '\0' is joined as a std::string, so the
  // text after the null character stays in the value and the check sees it.
  const std::string refused[] = {"file:///etc/passwd",
                                 "javascript:alert(1)",
                                 "ftp://host/",
                                 "",
                                 "  https://host/",
                                 "/home/user/file.txt",
                                 std::string("https://host/") + '\0' + " --new-window",
                                 "https://host/a b",
                                 "https://host/\r\n",
                                 "https://"};
  for (const std::string& url : refused)
    handler_->OpenExternally(url);
  EXPECT_TRUE(g_shell_calls.empty());

  // The scheme is accepted in capitals, and the address is handed on exactly as written.
  handler_->OpenExternally("HTTPS://host/a");
  EXPECT_EQ(g_shell_calls, (std::vector<ShellCall>{{u"open", u"HTTPS://host/a", u"", SW_HIDE}}));

  g_shell_calls.clear();
  // SE_ERR_NOASSOC lies below the success limit of 32, so the first attempt counts as failed and
  // the handler starts a named program with the address as its parameter. The double fails that
  // second call as well, and the list of two shows that no third attempt follows.
  g_shell_result = SE_ERR_NOASSOC;
  handler_->OpenExternally("http://host/b");
  EXPECT_EQ(g_shell_calls, (std::vector<ShellCall>{
                               {u"open", u"http://host/b", u"", SW_HIDE},
                               {u"open", u"iexplore.exe", u"http://host/b", SW_SHOW},
                           }));
}

TEST_F(ClientHandlerTest, F12OpensDeveloperToolsOnlyWithoutModifiers) {
  struct Case {
    int key;
    std::uint32_t modifiers;
    bool opens;
  };
  // Only the bare key opens the tools. Caps Lock and Num Lock arrive as modifier flags too, so a
  // lock that is switched on also keeps them closed. The last row is the neighbouring key code.
  const Case cases[] = {
      {0x7B, EVENTFLAG_NONE, true},          {0x7B, EVENTFLAG_SHIFT_DOWN, false},
      {0x7B, EVENTFLAG_CONTROL_DOWN, false}, {0x7B, EVENTFLAG_ALT_DOWN, false},
      {0x7B, EVENTFLAG_CAPS_LOCK_ON, false}, {0x7B, EVENTFLAG_NUM_LOCK_ON, false},
      {0x7A, EVENTFLAG_NONE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.key << " modifiers " << c.modifiers);
    // The fake browser keeps this flag once it is set, so without the reset the first row would
    // make the later ones look as if they had opened the tools.
    browser_->devtools_shown = false;
    CefKeyEvent event;
    event.native_key_code = c.key;
    event.windows_key_code = c.key;
    event.modifiers = c.modifiers;
    EXPECT_FALSE(engine().PreKey(*browser_, event)) << "the page always gets the key";
    EXPECT_EQ(browser_->devtools_shown, c.opens);
  }
  // Only the first row opens the tools, so this is the window it asked for: one without a parent,
  // with position and width left to the system through CW_USEDEFAULT.
  const CefWindowInfo& info = browser_->devtools_window_info;
  EXPECT_EQ(info.style, 0x16CF0000U);
  EXPECT_EQ(info.parent_window, nullptr);
  EXPECT_EQ(info.window_name, CefString("DevTools"));
  EXPECT_EQ(info.x, CW_USEDEFAULT);
  EXPECT_EQ(info.width, CW_USEDEFAULT);
}

TEST_F(ClientHandlerTest, DownloadsGoToTheSystemBrowserAndNothingIsSaved) {
  owner_.received.clear();
  // The double returns the path chosen for saving; empty means that none was given. The download
  // still causes a launch and a message to the window.
  EXPECT_EQ(engine().Download(*browser_, "https://games.example/setup.exe", "setup.exe"), "");
  EXPECT_EQ(g_shell_calls,
            (std::vector<ShellCall>{{u"open", u"https://games.example/setup.exe", u"", SW_HIDE}}));
  EXPECT_EQ(Posted(), (std::vector<Received>{{WM_TAB_DOWNLOAD, id(), 0, u""}}));
}

// A download or a failed load starts the user's browser only when the user, the client or a
// trusted document asked for it: a page of another origin gets nothing without a click, in the
// main frame of a game tab as in a frame inside the lobby. The download is still reported, and the
// failed load still goes back.
TEST_F(ClientHandlerTest, DownloadsAndFailedLoadsStartTheBrowserOnlyForTheUserOrATrustedPage) {
  const std::string lobby = std::string("https://") + kelvo::settings::LobbyHost;
  const std::string portal = std::string("https://") + kelvo::settings::PortalHost;
  struct Case {
    const char* who;
    bool gesture;
    bool by_client;
    std::string from;
    bool launches;
  };
  // Without a gesture or a load by the client, the requester's origin decides, and it has to match
  // in scheme, host and port: the lobby's host on http or on another port gets no launch. An empty
  // origin counts as foreign. A gesture is enough for any origin in the table.
  const Case cases[] = {
      {"a foreign page with no click", false, false, "https://ads.example", false},
      {"a page that named no referrer", false, false, "", false},
      {"the lobby's address on http", false, false,
       "http://" + std::string(kelvo::settings::LobbyHost), false},
      {"the lobby's host on another port", false, false, "https://127.0.0.1:1", false},
      {"a foreign page, clicked", true, false, "https://ads.example", true},
      {"no referrer, clicked", true, false, "", true},
      {"the client's own load", false, true, "", true},
      {"the lobby's own script", false, false, lobby, true},
      {"the portal's own script", false, false, portal, true},
  };
  // The failing address further down is on another host than this one, so it takes the hand-off
  // route and not the notice shown for the own site.
  handler_->SetHomeAddress("https://lobby.example/");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    CefNavigationInitiator initiator;
    initiator.user_gesture = c.gesture;
    initiator.by_client = c.by_client;
    initiator.requester_origin = c.from;
    g_shell_calls.clear();
    owner_.received.clear();
    browser_->go_backs = 0;
    EXPECT_EQ(engine().Download(*browser_, "https://files.example/a.zip", "a.zip", initiator), "");
    EXPECT_EQ(g_shell_calls.size(), c.launches ? 1U : 0U) << "download";
    EXPECT_EQ(Posted(), (std::vector<Received>{{WM_TAB_DOWNLOAD, id(), 0, u""}}));
    // Clears the download's launch so that the failed load is counted alone. Both can launch in
    // one row because the fixture's interval is zero.
    g_shell_calls.clear();
    engine().LoadError(*browser_, ERR_CONNECTION_REFUSED, "https://down.example/", initiator);
    EXPECT_EQ(g_shell_calls.size(), c.launches ? 1U : 0U) << "failed load";
    EXPECT_EQ(browser_->go_backs, 1);
  }
}

TEST_F(ClientHandlerTest, NoContextMenuAndNoDrops) {
  EXPECT_TRUE(engine().ContextMenu(*browser_));
  // In CEF a true answer to OnDragEnter cancels the drag; it is expected for both values of the
  // argument.
  EXPECT_TRUE(engine().DragEnter(*browser_, true));
  EXPECT_TRUE(engine().DragEnter(*browser_, false));
}

TEST_F(ClientHandlerTest, TitlesAddressesFullScreenAndWebProcessEndsArePosted) {
  owner_.received.clear();
  engine().Title(*browser_, "大厅");
  engine().Address(*browser_, "https://lobby.example/#/index");
  // The full-screen and process events go straight to the handler interfaces that the client
  // returns, which also checks that those getters do not answer null.
  handler_->GetDisplayHandler()->OnFullscreenModeChange(browser_, true);
  handler_->GetDisplayHandler()->OnFullscreenModeChange(browser_, false);
  handler_->GetRequestHandler()->OnRenderProcessTerminated(browser_, TS_PROCESS_CRASHED);
  EXPECT_EQ(Posted(), (std::vector<Received>{
                          {WM_TAB_TITLE, id(), 0, u"大厅"},
                          {WM_TAB_ADDRESS, id(), 0, u"https://lobby.example/#/index"},
                          {WM_TAB_FULLSCREEN, id(), 1, u""},
                          {WM_TAB_FULLSCREEN, id(), 0, u""},
                          {WM_TAB_CRASHED, id(), TS_PROCESS_CRASHED, u""},
                      }));
  EXPECT_EQ(PendingMessageTexts(), 0);
}

TEST_F(ClientHandlerTest, TextForAWindowThatIsGoneIsFreed) {
  Pump();
  // With no owner window there is nothing to post to, so the handler has to release the text
  // itself, and the count is zero without a pump.
  handler_->SetOwnerWindow(nullptr);
  engine().Title(*browser_, "nobody listens");
  EXPECT_EQ(PendingMessageTexts(), 0);

  // Posted, then the window goes before the message is retrieved: the text is dropped with it.
  auto gone = std::make_unique<RecordingWindow>();
  handler_->SetOwnerWindow(gone->hwnd());
  engine().Title(*browser_, "queued");
  engine().Address(*browser_, "https://lobby.example/queued");
  // Nothing has pumped yet, so both texts are still waiting. This shows that the zero below comes
  // from the cleanup and not from texts that were never made.
  EXPECT_EQ(PendingMessageTexts(), 2);
  // Windows discards messages still queued for a destroyed window, so no window procedure will
  // ever take these texts over. They need an owner outside the message queue.
  gone.reset();
  Pump();
  EXPECT_EQ(PendingMessageTexts(), 0);
}

}  // namespace
}  // namespace kelvo::browser_test
