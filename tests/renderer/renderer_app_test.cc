/*
 * Checks how the renderer application equips a page and what it does with messages in either
 * direction. Pages are opened on trusted and untrusted addresses, and their global objects are
 * searched for the nine functions. Other tests run the context hook by hand, feed in messages from
 * the browser process, or call the login function and read the message it sends.
 */
#include <string>

#include "src/renderer/page_messages.h"
#include "tests/renderer/renderer_test_env.h"

namespace kelvo::testing {
namespace {

using kelvo::engine::fake::FakePage;

constexpr const char* kNine[] = {
    "starterAction", "savedata",          "loaddata",
    "getcachesize",  "clearcache",        "getusememory",
    "clearmemory",   "getprimaryaccount", "input_username_password",
};

class RendererAppTest : public RendererTest {};

TEST_F(RendererAppTest, OnlyTrustedDocumentsGetTheNineFunctions) {
  const std::string lobby = kelvo::settings::LobbyHost;
  struct Case {
    std::string url;
    bool trusted;
  } cases[] = {
      {LobbyUrl("/index.html"), true},
      {PortalUrl("/game/login"), true},
      {"http://" + lobby + "/", false},
      {"https://" + lobby + "0/", false},
      {"https://x." + lobby + "/", false},
      {"https://ads.example/frame.html", false},  // a foreign iframe inside the lobby
      {"about:blank", false},
      {"data:text/html,hello", false},
  };
  // Every address is tried with all nine names, so an untrusted page must have none of them and a
  // trusted one must have all.
  for (const Case& c : cases) {
    auto page = Open(c.url);
    FakePage::Scope scope(*page);
    for (const char* name : kNine) {
      CefRefPtr<CefV8Value> value = page->global()->GetValue(name);
      EXPECT_EQ(value && value->IsFunction(), c.trusted) << c.url << " " << name;
    }
    // Nothing an untrusted page can call reaches the browser process.
    EXPECT_EQ(page->Call("starterAction", {}).found, c.trusted) << c.url;
  }
}

TEST_F(RendererAppTest, EachFunctionCarriesItsOwnNameAndReplacesThePagesProperty) {
  FakePage page(LobbyUrl());
  FakePage::Scope scope(page);
  // The page is built directly and not through Open, so the property can be set before the hook
  // runs. The hook must then replace this string with the function.
  page.global()->SetValue("savedata", CefV8Value::CreateString("page's own"),
                          V8_PROPERTY_ATTRIBUTE_NONE);
  app_->OnContextCreated(page.browser(), page.frame(), page.context());
  for (const char* name : kNine) {
    CefRefPtr<CefV8Value> value = page.global()->GetValue(name);
    ASSERT_TRUE(value && value->IsFunction()) << name;
    EXPECT_EQ(value->GetFunctionName().ToString(), name);
  }
}

TEST_F(RendererAppTest, OnlyTheAutoLoginMessageIsHandledWithItsExactName) {
  FakePage page(LobbyUrl());
  for (const char16_t* name :
       {u"input_username_password", u"Input_Username_Password", u"close", u"updatehotkey", u""}) {
    const bool handled = app_->OnProcessMessageReceived(page.browser(), PID_BROWSER,
                                                        CefProcessMessage::Create(CefString(name)));
    // The name is compared with its letter case, so the capitalised spelling is refused like any
    // unknown name.
    EXPECT_EQ(handled, std::u16string(name) == u"input_username_password");
  }
}

TEST_F(RendererAppTest, AutoLoginFunctionSendsItsArgumentsInOrder) {
  auto page = Open(PortalUrl());
  FakePage::Scope scope(*page);
  const auto result = page->Call("input_username_password",
                                 {CefV8Value::CreateString("user"), CefV8Value::CreateInt(7),
                                  CefV8Value::CreateDouble(1.5), CefV8Value::CreateObject()});
  ASSERT_TRUE(result.found);
  // The function exists and runs but gives the page no value.
  EXPECT_EQ(result.value, nullptr);
  ASSERT_EQ(page->browser()->sent.size(), 1u);
  CefRefPtr<CefProcessMessage> message = page->browser()->sent[0];
  EXPECT_EQ(message->GetName().ToString16(), kelvo::page::kInputUsernamePassword);
  CefRefPtr<CefListValue> list = message->GetArgumentList();
  ASSERT_EQ(list->GetSize(), 4u);
  EXPECT_EQ(list->GetString(0).ToString(), "user");
  EXPECT_EQ(list->GetType(1), VTYPE_INT);
  EXPECT_EQ(list->GetInt(1), 7);
  // The double 1.5 and the object become null but keep their places, so four arguments always make
  // four entries and later ones don't shift.
  EXPECT_EQ(list->GetType(2), VTYPE_NULL);
  EXPECT_EQ(list->GetType(3), VTYPE_NULL);
}

}  // namespace
}  // namespace kelvo::testing
