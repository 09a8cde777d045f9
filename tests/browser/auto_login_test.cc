// Auto-login over the engine doubles, from the tab's page load in the browser process through the
// tab's web process (the login scripts, the page's call, the message's way back, the DOM visit).
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/text/utf_codec.h"
#include "src/browser/auto_login.h"
#include "src/data/trumpet_store.h"
#include "src/renderer/auto_login_messages.h"
#include "src/renderer/cef_v8_auto_login_handle.h"
#include "tests/renderer/renderer_test_env.h"
#include "tests/support/engine_fake/fake_engine.h"
#include "tests/support/engine_fake/fake_renderer.h"

namespace kelvo::testing {
namespace {

using kelvo::autologin::AutoLoginTab;
using kelvo::autologin::ChooseLoginFormProfile;
using kelvo::autologin::RunAutoLogin;
using kelvo::engine::Origin;
using kelvo::engine::fake::FakeBrowser;
using kelvo::engine::fake::FakePage;

std::u16string U16(const std::string& text) {
  return kelvo::win::Utf8ToUtf16Lossy(text);
}

// Reads a script of the form name("...", "...", ...) as a JavaScript engine would: the literals'
// values, or nothing when the text is anything else (so a value that broke out of its literal
// shows up as a failed parse or as other values).
std::optional<std::vector<std::u16string>> ParseCall(std::u16string_view text,
                                                     std::u16string_view name) {
  // The size check leaves room for both parentheses. For f("a") with name f, i starts at 2 and end
  // is 5, the index of the closing parenthesis. A bare f() gives i equal to end and so an empty
  // list, which differs from nullopt.
  if (!text.starts_with(name) || text.size() < name.size() + 2 || text[name.size()] != u'(' ||
      text.back() != u')')
    return std::nullopt;
  std::vector<std::u16string> values;
  std::size_t i = name.size() + 1;
  const std::size_t end = text.size() - 1;
  while (i < end) {
    if (!values.empty()) {
      // The separator is exactly a comma and one space, and another literal must follow it: in
      // f("a", ) i reaches end without a quote and the parse fails.
      if (text.substr(i, 2) != u", ")
        return std::nullopt;
      i += 2;
    }
    if (i >= end || text[i] != u'"')
      return std::nullopt;
    ++i;
    std::u16string value;
    for (;; ++i) {
      if (i >= end)
        return std::nullopt;
      const char16_t c = text[i];
      if (c == u'"')
        break;
      // A raw line break, U+2028 and U+2029 included, counts as a broken literal, so a password
      // holding one parses only if the script escaped it.
      if (c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029)
        return std::nullopt;
      if (c != u'\\') {
        value += c;
        continue;
      }
      if (++i >= end)
        return std::nullopt;
      switch (text[i]) {
        case u'\\':
        case u'"':
        case u'\'':
          value += text[i];
          break;
        case u'n':
          value += u'\n';
          break;
        case u'r':
          value += u'\r';
          break;
        case u'u': {
          if (i + 4 >= end)
            return std::nullopt;
          const std::string hex = kelvo::win::Utf16ToUtf8Lossy(text.substr(i + 1, 4));
          value += static_cast<char16_t>(std::stoul(hex, nullptr, 16));
          i += 4;
          break;
        }
        default:
          return std::nullopt;
      }
    }
    values.push_back(std::move(value));
    ++i;
  }
  return values;
}

// A page function of the page's own, recording what it is given.
class Recorder : public CefV8Handler {
 public:
  bool Execute(const CefString&,
               CefRefPtr<CefV8Value>,
               const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>&,
               CefString&) override {
    for (const auto& a : arguments)
      received.push_back(a->GetStringValue().ToString());
    return true;
  }
  std::vector<std::string> received;
  IMPLEMENT_REFCOUNTING(Recorder);
};

// Plays both processes by hand, with messages waiting in the sent lists until a test moves them.
// One load is RunAutoLogin, DeliverToRenderer, PageRunsCalls, ReturnCalls, in that order, each
// step consuming what the one before produced. Some tests put a Navigate between two steps to
// change the document while a message is under way.
class AutoLoginTest : public RendererTest {
 protected:
  // One account tab: the browser process's side of its browser and its web process's page.
  struct Tab {
    // Not the same object as page->browser(): this one collects what the browser process sends,
    // the page's own collects what the web process sends.
    CefRefPtr<FakeBrowser> browser;
    std::unique_ptr<FakePage> page;
    AutoLoginTab fields;
    // Handed to RunAutoLogin by reference and kept from load to load. The tests expect 1 once the
    // tab is done and 0 when a later load should try again.
    int state = kelvo::autologin::kStateInitial;
    std::size_t scripts_run = 0;  // of the main frame's scripts, those the page has run
  };

  Tab OpenTab(const std::string& url, int account_id) {
    Tab tab;
    tab.browser = new FakeBrowser(1, CefWindowInfo(), nullptr, url, "");
    tab.page = Open(url);
    tab.fields = {account_id, false, false, U16(url), tab.browser.get()};
    auto& elements = tab.page->browser()->document.elements;
    // Seeds the fields of all three profiles with one marker, so a test can tell a field left
    // alone from one written with an empty string, and can see a fill that went to another
    // profile's fields.
    for (const char* id :
         {"loginname", "loginpassword", "loginname2", "loginpassword2", "name", "password_"})
      elements[id]["value"] = "old";
    return tab;
  }

  static int AddAccount(const std::string& account, const std::string& password, bool auto_login) {
    return kelvo::TrumpetStore::SaveTrumpetEdit(-1, u"小号", U16(account), U16(password),
                                                auto_login);
  }

  // The browser process's messages reach the web process.
  void DeliverToRenderer(Tab& tab) {
    std::vector<CefRefPtr<CefProcessMessage>> sent;
    sent.swap(tab.browser->sent);
    for (auto& message : sent)
      app_->OnProcessMessageReceived(tab.page->browser(), PID_BROWSER, message);
  }
  // The page runs the login calls that reached its main frame, through whatever function its
  // window holds under that name.
  void PageRunsCalls(Tab& tab) {
    const auto& scripts = tab.page->frame()->scripts;
    // Resumes where the last call stopped, so a script runs once. Scripts that ParseCall does not
    // recognise, such as opengame_login(), are counted but have no effect here.
    for (; tab.scripts_run < scripts.size(); ++tab.scripts_run) {
      const auto& script = scripts[tab.scripts_run];
      if (auto values = ParseCall(U16(script.code), u"input_username_password")) {
        CefV8ValueList args;
        for (const auto& v : *values)
          args.push_back(CefV8Value::CreateString(CefString(v)));
        tab.page->Call("input_username_password", args);
      }
    }
  }
  // The browser process sends the calls' messages back unchanged, as it does every message that
  // is no page command.
  void ReturnCalls(Tab& tab) {
    std::vector<CefRefPtr<CefProcessMessage>> sent;
    // Emptying the queue first means that anything sent while a message is handled lands in the
    // queue, not in the vector being iterated, and that no message is returned twice.
    sent.swap(tab.page->browser()->sent);
    for (auto& message : sent)
      app_->OnProcessMessageReceived(tab.page->browser(), PID_BROWSER, message);
  }
  // The main frame goes on to another document, which gets a context of its own.
  void Navigate(Tab& tab, const std::string& url) {
    tab.page->frame()->LoadURL(url);
    // Marks the earlier document's scripts as run, because the frame's list outlives the
    // navigation; otherwise PageRunsCalls would replay an old login call in the new document.
    tab.scripts_run = tab.page->frame()->scripts.size();
    app_->OnContextCreated(tab.page->browser(), tab.page->frame(), tab.page->context());
  }
  // Goes through a whole page load. When RunAutoLogin sends nothing the later steps find empty
  // queues, so this also serves for loads that must leave the form alone.
  void LoadAndFill(Tab& tab) {
    RunAutoLogin(tab.fields, tab.state);
    DeliverToRenderer(tab);
    PageRunsCalls(tab);
    ReturnCalls(tab);
  }

  static std::string Value(Tab& tab, const std::string& id) {
    return tab.page->browser()->document.elements[id]["value"];
  }
  static std::vector<std::string> Scripts(Tab& tab) {
    std::vector<std::string> codes;
    for (const auto& s : tab.page->frame()->scripts)
      codes.push_back(s.code);
    return codes;
  }
  static bool AnyScriptHolds(Tab& tab, const std::string& text) {
    for (const auto& s : tab.page->frame()->scripts) {
      if (s.code.find(text) != std::string::npos)
        return true;
    }
    return false;
  }
};

TEST(LoginFormProfileTest, ChosenByTheHostOfTheTabsAddressAlone) {
  const Origin portal = Origin::FromUrl("https://portal.example/");
  const Origin lobby = Origin::FromUrl("https://lobby.example:8443/");
  struct Case {
    const char* url;
    const char16_t* password_id;  // null: no profile
  };
  // The path picks between the portal's two forms by a case-sensitive /yy prefix: /yyz matches,
  // while /YY does not, nor does /yy in a query or fragment. Scheme, port and the host's letter
  // case do not matter. In both rows with an @ the host is evil.test: text before an @ is user
  // info, and a backslash ends the host as a slash would.
  const Case cases[] = {
      {"https://portal.example/yy/reg.html", u"password_"},
      {"https://PORTAL.Example/yy", u"password_"},
      {"https://portal.example/yyz?a=1", u"password_"},
      {"https://portal.example\\yy", u"password_"},
      {"https://portal.example/YY", u"loginpassword"},
      {"https://portal.example/game?next=/yy", u"loginpassword"},
      {"https://portal.example#/yy", u"loginpassword"},
      {"https://portal.example", u"loginpassword"},
      {"http://portal.example:8080/play", u"loginpassword"},
      {"https://lobby.example/", u"loginpassword2"},
      {"https://LOBBY.example:9/yy", u"loginpassword2"},
      {"https://other.example/portal.example/yy", nullptr},
      {"https://other.example/?host=portal.example", nullptr},
      {"https://portal.example.evil.test/", nullptr},
      {"https://evilportal.example/", nullptr},
      {"https://portal.exampl/", nullptr},
      {"https://portal.example@evil.test/yy", nullptr},
      {"https://evil.test\\@portal.example/", nullptr},
      {"about:blank", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const auto profile = ChooseLoginFormProfile(U16(c.url), portal, lobby);
    if (c.password_id == nullptr) {
      EXPECT_FALSE(profile) << c.url;
      continue;
    }
    ASSERT_TRUE(profile) << c.url;
    EXPECT_EQ(profile->password_element_id, c.password_id) << c.url;
    // The profile carries the configured origin, not the tab's: the portal row with http and port
    // 8080 still gives the https origin without a port, and the lobby row with port 9 gives port
    // 8443.
    EXPECT_EQ(profile->origin.Serialize(), std::u16string_view(c.password_id) == u"loginpassword2"
                                               ? "https://lobby.example:8443"
                                               : "https://portal.example")
        << c.url;
  }
}

TEST(LoginFormProfileTest, EachProfileNamesItsScriptsAndElements) {
  const Origin portal = Origin::FromUrl("https://portal.example/");
  const Origin lobby = Origin::FromUrl("https://lobby.example/");
  struct Case {
    const char* url;
    const char16_t *prepare, *name_id, *password_id, *submit;
  };
  const Case cases[] = {
      {"https://portal.example/yy", u"showRegWindows()", u"name", u"password_", u"adregister()"},
      {"https://portal.example/", u"opengame_login()", u"loginname", u"loginpassword",
       u"login_submit()"},
      {"https://lobby.example/", u"opengame_login()", u"loginname2", u"loginpassword2",
       u"login_submit2()"},
  };
  for (const Case& c : cases) {
    const auto p = ChooseLoginFormProfile(U16(c.url), portal, lobby);
    ASSERT_TRUE(p) << c.url;
    EXPECT_EQ(p->prepare_script, c.prepare);
    EXPECT_EQ(p->account_element_id, c.name_id);
    EXPECT_EQ(p->password_element_id, c.password_id);
    EXPECT_EQ(p->submit_script, c.submit);
  }
}

TEST_F(AutoLoginTest, PortalFormFilledAndSubmittedOnlyForAutoLoginAccounts) {
  for (bool auto_login : {true, false}) {
    const int id = AddAccount("player\"one\\", "pa\"ss\\\nword\u2028'x", auto_login);
    Tab tab = OpenTab(PortalUrl("/game"), id);
    LoadAndFill(tab);
    EXPECT_EQ(tab.state, 1);
    EXPECT_EQ(Value(tab, "loginname"), "player\"one\\");
    EXPECT_EQ(Value(tab, "loginpassword"), "pa\"ss\\\nword\u2028'x");
    const std::vector<std::string> scripts = Scripts(tab);
    // The prepare script and the fill call run before the values are written; the submit script is
    // added when the call's message comes back, and only with auto-login on.
    ASSERT_EQ(scripts.size(), auto_login ? 3u : 2u);
    EXPECT_EQ(scripts[0], "opengame_login()");
    EXPECT_TRUE(scripts[1].starts_with("input_username_password(\"loginname\", \"player\\\"one"));
    if (auto_login) {
      EXPECT_EQ(scripts[2], "login_submit()");
    }
    EXPECT_EQ(tab.page->frame()->scripts[0].url, PortalUrl("/game"));
  }
}

TEST_F(AutoLoginTest, RegistrationAndLobbyProfilesFillTheirOwnElements) {
  const int id = AddAccount("acct", "pw", true);
  Tab reg = OpenTab(PortalUrl("/yy/index"), id);
  LoadAndFill(reg);
  EXPECT_EQ(Value(reg, "name"), "acct");
  EXPECT_EQ(Value(reg, "password_"), "pw");
  EXPECT_EQ(Value(reg, "loginname"), "old");
  const std::vector<std::string> scripts = Scripts(reg);
  // One more than on the other portal form: between the fill call at index 1 and the submit at
  // index 3 comes a click on the second title, since jQuery's eq counts from zero.
  ASSERT_EQ(scripts.size(), 4u);
  EXPECT_EQ(scripts[0], "showRegWindows()");
  EXPECT_EQ(scripts[2], "$(\".loginbox .title p\").eq(1).click()");
  EXPECT_EQ(scripts[3], "adregister()");

  Tab lobby = OpenTab(LobbyUrl("/play"), id);
  LoadAndFill(lobby);
  EXPECT_EQ(Value(lobby, "loginname2"), "acct");
  EXPECT_EQ(Value(lobby, "loginpassword2"), "pw");
  EXPECT_EQ(Scripts(lobby).back(), "login_submit2()");
}

TEST_F(AutoLoginTest, EmptyPasswordIsStillWrittenAndEmptyAccountRunsNothing) {
  Tab tab = OpenTab(PortalUrl(), AddAccount("acct", "", false));
  LoadAndFill(tab);
  EXPECT_EQ(Value(tab, "loginname"), "acct");
  // The field started as "old", so an empty value shows that the empty password was written rather
  // than skipped.
  EXPECT_EQ(Value(tab, "loginpassword"), "");

  const int unnamed = kelvo::TrumpetStore::NextTrumpetId();
  ASSERT_TRUE(kelvo::TrumpetStore::AppendDefaultTrumpet(unnamed));
  Tab empty = OpenTab(PortalUrl(), unnamed);
  RunAutoLogin(empty.fields, empty.state);
  // Still -1 and not 1, so an entry without an account name does not use up the tab's attempt.
  EXPECT_EQ(empty.state, -1);
  EXPECT_TRUE(empty.browser->sent.empty());
}

TEST_F(AutoLoginTest, WhichTabsTryAndWhenTheyTryAgain) {
  const int id = AddAccount("acct", "pw", true);
  struct Case {
    const char* name;
    int account;
    bool shared, fallback;
    std::string url;
    int state_before;
    int state_after;
    bool sends;
  };
  // Going from -1 to 1 with a message is a fill. Going from -1 to 0 means the entry was not found,
  // and 0 is accepted as a start again, while 1 blocks later attempts. An address without a
  // profile also ends at 1 though nothing was sent. Tabs on a shared cache or without an account
  // keep -1.
  const Case cases[] = {
      {"account tab", id, false, false, PortalUrl(), -1, 1, true},
      {"trying again after a missing entry", id, false, false, PortalUrl(), 0, 1, true},
      {"filled once: a reload fills nothing", id, false, false, PortalUrl(), 1, 1, false},
      {"shared cache", id, true, false, PortalUrl(), -1, -1, false},
      {"falls back to the shared cache", id, false, true, PortalUrl(), -1, -1, false},
      {"no account", -1, false, false, PortalUrl(), -1, -1, false},
      {"no such entry: tried again later", 999, false, false, PortalUrl(), -1, 0, false},
      {"address of no profile: never again", id, false, false, "https://other.example/", -1, 1,
       false},
      {"portal host only in the path", id, false, false,
       "https://other.example/" + std::string(kelvo::settings::PortalHost) + "/yy", -1, 1, false},
  };
  for (const Case& c : cases) {
    CefRefPtr<FakeBrowser> browser = new FakeBrowser(1, CefWindowInfo(), nullptr, c.url, "");
    int state = c.state_before;
    RunAutoLogin({c.account, c.shared, c.fallback, U16(c.url), browser.get()}, state);
    EXPECT_EQ(state, c.state_after) << c.name;
    EXPECT_EQ(browser->sent.size(), c.sends ? 1u : 0u) << c.name;
  }
}

TEST_F(AutoLoginTest, NoListTriesAgainOnTheNextLoad) {
  // Uses id 1 before any entry exists. The assertion on AddAccount below makes sure the late entry
  // gets that id, since otherwise the second load would still find nothing.
  Tab tab = OpenTab(PortalUrl(), 1);
  RunAutoLogin(tab.fields, tab.state);
  EXPECT_EQ(tab.state, 0);
  EXPECT_TRUE(tab.browser->sent.empty());
  ASSERT_EQ(AddAccount("late", "pw", false), 1);
  LoadAndFill(tab);
  EXPECT_EQ(Value(tab, "loginname"), "late");
  // Every later load of the tab, a reload included, leaves the form alone.
  tab.page->browser()->document.elements["loginname"]["value"] = "typed";
  LoadAndFill(tab);
  EXPECT_EQ(Value(tab, "loginname"), "typed");
}

TEST_F(AutoLoginTest, APasswordThatCannotBeReadNowIsNotReplacedByAnEmptyOne) {
  Tab tab = OpenTab(PortalUrl(), AddAccount("acct", "pw", true));
  // The key that protects the stored password is not the one available now.
  setenv("XDG_CONFIG_HOME", (root_ + "/other-config").c_str(), 1);
  RunAutoLogin(tab.fields, tab.state);
  EXPECT_EQ(tab.state, 0);
  EXPECT_TRUE(tab.browser->sent.empty());
  // Must come before LoadAndFill, which reads the stored password again. The state of 0 left by
  // the failed read is what lets that second attempt go ahead.
  setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
  LoadAndFill(tab);
  EXPECT_EQ(Value(tab, "loginpassword"), "pw");
}

TEST_F(AutoLoginTest, ARedirectToAnotherSiteBeforeTheScriptsArriveGetsNothing) {
  const int id = AddAccount("acct", "secret-pw", true);
  for (const char* target : {"https://evil.example/", "http://evil.example/", "about:blank"}) {
    Tab tab = OpenTab(PortalUrl("/game"), id);
    // The foreign page has a function of the same name of its own.
    CefRefPtr<Recorder> recorder = new Recorder();
    // The message is made while the tab is still on the portal and delivered after the navigation,
    // so the origin it carries no longer matches the page that receives it.
    RunAutoLogin(tab.fields, tab.state);
    Navigate(tab, target);
    // Set after Navigate because the new document has a context of its own; a function put on the
    // old global would not be the one PageRunsCalls reaches.
    tab.page->global()->SetValue(
        "input_username_password",
        CefV8Value::CreateFunction("input_username_password", recorder.get()),
        V8_PROPERTY_ATTRIBUTE_NONE);
    DeliverToRenderer(tab);
    PageRunsCalls(tab);
    ReturnCalls(tab);
    EXPECT_TRUE(tab.page->frame()->scripts.empty()) << target;
    EXPECT_FALSE(AnyScriptHolds(tab, "secret-pw")) << target;
    EXPECT_TRUE(recorder->received.empty()) << target;
    EXPECT_EQ(Value(tab, "loginpassword"), "old") << target;
  }
}

TEST_F(AutoLoginTest, ANavigationBetweenTheCallAndItsReturnGetsNothing) {
  const int id = AddAccount("acct", "secret-pw", true);
  // To another site, and to the operator's other site: the values belong to the portal only.
  for (const std::string& target : {std::string("https://evil.example/"), LobbyUrl("/")}) {
    Tab tab = OpenTab(PortalUrl("/game"), id);
    RunAutoLogin(tab.fields, tab.state);
    DeliverToRenderer(tab);
    PageRunsCalls(tab);
    // By now the scripts have run on the portal and the call's message is waiting, so what is
    // tested is the check made on its return. The lobby target shows that a known origin is not
    // enough: it must be the one the values were meant for.
    Navigate(tab, target);
    ReturnCalls(tab);
    EXPECT_EQ(Value(tab, "loginname"), "old") << target;
    EXPECT_EQ(Value(tab, "loginpassword2"), "old") << target;
    EXPECT_EQ(Value(tab, "loginpassword"), "old") << target;
    EXPECT_EQ(Scripts(tab).size(), 2u) << target;  // no submit script ran
  }
}

TEST_F(AutoLoginTest, ASameSiteNavigationStillGetsTheValues) {
  Tab tab = OpenTab(PortalUrl("/game"), AddAccount("acct", "pw", false));
  RunAutoLogin(tab.fields, tab.state);
  // Same order of steps as in the redirect test, but the new address differs only in its path, so
  // the origin still matches and the fill goes through.
  Navigate(tab, PortalUrl("/other"));
  DeliverToRenderer(tab);
  PageRunsCalls(tab);
  ReturnCalls(tab);
  EXPECT_EQ(Value(tab, "loginpassword"), "pw");
}

TEST_F(AutoLoginTest, LoginScriptsOfAnotherShapeOrForAnUntrustedOriginRunNothing) {
  auto page = Open(PortalUrl("/game"));
  // Expects true even for a message that is refused, so whether its scripts ran shows only in the
  // frame's list. A well-formed message holds three strings: the origin, then two scripts.
  auto send = [&](auto fill) {
    CefRefPtr<CefProcessMessage> m =
        CefProcessMessage::Create(CefString(kelvo::autologin::kRunLoginScripts));
    fill(*m->GetArgumentList());
    EXPECT_TRUE(app_->OnProcessMessageReceived(page->browser(), PID_BROWSER, m));
  };
  const std::string portal = Origin::FromUrl(PortalUrl()).Serialize();
  send([&](CefListValue& l) { l.SetDictionary(0, CefDictionaryValue::Create()); });
  send([&](CefListValue& l) {
    l.SetString(0, portal);
    l.SetString(1, "a()");
  });
  send([&](CefListValue& l) {
    l.SetString(0, portal);
    l.SetString(1, "a()");
    l.SetInt(2, 1);
  });
  send([&](CefListValue& l) {
    l.SetString(0, "https://evil.example");
    l.SetString(1, "a()");
    l.SetString(2, "b()");
  });
  send([&](CefListValue& l) {
    l.SetString(0, "http://" + std::string(kelvo::settings::PortalHost));
    l.SetString(1, "a()");
    l.SetString(2, "b()");
  });
  EXPECT_TRUE(page->frame()->scripts.empty());
  // The same two scripts with the portal's origin do run, which shows that the five refusals above
  // came from the messages and not from the page.
  send([&](CefListValue& l) {
    l.SetString(0, portal);
    l.SetString(1, "a()");
    l.SetString(2, "b()");
  });
  EXPECT_EQ(page->frame()->scripts.size(), 2u);
}

TEST_F(AutoLoginTest, AReturnedCallThisProcessNeverSentWritesNothing) {
  auto page = Open(PortalUrl());
  page->browser()->document.elements["loginpassword"]["value"] = "old";
  // Has the shape of a returned fill call, with ids and values alternating, but the page made no
  // call for it to answer, so it must be handled and dropped.
  CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create("input_username_password");
  CefRefPtr<CefListValue> l = m->GetArgumentList();
  for (const char* v : {"loginname", "a", "loginpassword", "b", "x()"})
    l->SetString(l->GetSize(), v);
  EXPECT_TRUE(app_->OnProcessMessageReceived(page->browser(), PID_BROWSER, m));
  EXPECT_EQ(page->browser()->document.elements["loginpassword"]["value"], "old");
  EXPECT_TRUE(page->frame()->scripts.empty());
}

TEST_F(AutoLoginTest, APageCallOfAnotherArgumentCountIsSentButFillsNothing) {
  auto page = Open(PortalUrl());
  page->browser()->document.elements["loginname"]["value"] = "old";
  page->Call("input_username_password",
             {CefV8Value::CreateString("loginname"), CefV8Value::CreateString("a")});
  ASSERT_EQ(page->browser()->sent.size(), 1u);
  app_->OnProcessMessageReceived(page->browser(), PID_BROWSER, page->browser()->sent[0]);
  EXPECT_EQ(page->browser()->document.elements["loginname"]["value"], "old");
}

TEST_F(AutoLoginTest, TheHandleAnswersOnlyToItsOwnName) {
  auto page = Open(PortalUrl());
  FakePage::Scope scope(*page);
  CefRefPtr<CCefV8AutoLoginHandle> handle = new CCefV8AutoLoginHandle();
  CefRefPtr<CefV8Value> retval;
  CefString exception;
  // Differs from the real name only in letter case, so the comparison must be case-sensitive;
  // false tells V8 the call was not handled.
  EXPECT_FALSE(handle->Execute("Input_Username_Password", nullptr, {}, retval, exception));
  EXPECT_TRUE(page->browser()->sent.empty());
}

}  // namespace
}  // namespace kelvo::testing
