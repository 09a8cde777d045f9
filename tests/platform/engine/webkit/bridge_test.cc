// The bridge between pages and native code, with real WebKit web processes running the test
// renderer application (test_renderer_app.cc).
#include "tests/platform/engine/webkit/engine_fixture.h"

namespace kelvo::engine::test {
namespace {

class BridgeTest : public EngineTest {};

std::string Page(const std::string& body) {
  return "<!DOCTYPE html><html><head><meta charset='utf-8'></head><body>" + body + "</body></html>";
}

TEST_F(BridgeTest, NativeFunctionsExistBeforeTheFirstScriptInEveryFrame) {
  server_->Serve(
      "/bridge/main",
      Response::Html(Page("<script>kelvoSend('first', typeof window.kelvoEcho, kelvoFrameUrl, "
                          "location.href);</script>"
                          "<iframe src='/bridge/child'></iframe>")));
  server_->Serve(
      "/bridge/child",
      Response::Html(Page(
          "<script>kelvoSend('child-first', typeof window.kelvoSend, kelvoFrameUrl);</script>")));
  auto client = Open(server_->Url("/bridge/main"));
  ASSERT_TRUE(
      WaitFor([&] { return client->FindMessage("first") && client->FindMessage("child-first"); }));

  auto first = client->FindMessage("first")->GetArgumentList();
  EXPECT_EQ(first->GetString(0).ToString(), "function");
  // The renderer application learns each frame's address when its context is made.
  EXPECT_EQ(first->GetString(1).ToString(), server_->Url("/bridge/main"));
  auto child = client->FindMessage("child-first");
  EXPECT_EQ(child->GetArgumentList()->GetString(0).ToString(), "function");
  EXPECT_EQ(child->GetArgumentList()->GetString(1).ToString(), server_->Url("/bridge/child"));
  // A message carries the origin of the frame whose script sent it.
  EXPECT_EQ(child->GetSourceOrigin().ToString(),
            "http://127.0.0.1:" + std::to_string(server_->port()));
}

// Which origin a message carries depends on the document whose function sent it, taken when the
// call runs; functions kept beyond their document send nothing.
TEST_F(BridgeTest, MessagesCarryTheOriginOfTheCallingDocument) {
  const std::string trusted = "http://127.0.0.1:" + std::to_string(server_->port());
  const std::string foreign = "http://127.0.0.1:" + std::to_string(foreign_server_->port());
  server_->Serve(
      "/o/main",
      Response::Html(Page("<iframe src='/o/same'></iframe>"
                          "<iframe src='" +
                          foreign_server_->Url("/o/foreign") +
                          "'></iframe>"
                          "<iframe id='blank'></iframe>"
                          "<iframe src='data:text/html,<script>kelvoSend(\"data\")</script>'>"
                          "</iframe>"
                          "<script>kelvoSend('main');"
                          "window.onload = function() {"
                          "  document.getElementById('blank').contentWindow.kelvoSend('blank');"
                          "  kelvoSend('main-done');"
                          "};</script>")));
  server_->Serve("/o/same",
                 Response::Html(Page("<script>kelvoSend('same-iframe');"
                                     "parent.kelvoSend('child-calls-parent');</script>")));
  server_->Serve("/o/target", Response::Html(Page("<script>kelvoSend('target-loaded');</script>")));
  foreign_server_->Serve("/o/foreign",
                         Response::Html(Page("<script>kelvoSend('foreign-iframe');</script>")));
  for (const char* path : {"/o/inner", "/o/inner2"})
    foreign_server_->Serve(path,
                           Response::Html(Page("<script>var k = typeof kelvoSend;</script>")));
  // A foreign page keeps the functions of three frames of its own origin, then navigates one to
  // the trusted origin, one to another page of its origin, and removes the third.
  foreign_server_->Serve(
      "/o/keeper", Response::Html(Page(
                       "<iframe id='x' src='/o/inner'></iframe>"
                       "<iframe id='y' src='/o/inner'></iframe>"
                       "<iframe id='z' src='/o/inner'></iframe><script>"
                       "window.onload = function() {"
                       "  var x = document.getElementById('x'), y = document.getElementById('y');"
                       "  var sx = x.contentWindow.kelvoSend, sy = y.contentWindow.kelvoSend;"
                       "  var sz = document.getElementById('z').contentWindow.kelvoSend;"
                       "  sx('kept-while-current');"
                       "  var pending = 2;"
                       "  function done() {"
                       "    if (--pending) return;"
                       "    sx('stale-navigated-to-trusted'); sy('stale-navigated-same-origin');"
                       "    sz('stale-removed'); kelvoSend('keeper-done');"
                       "  }"
                       "  x.onload = done; y.onload = done;"
                       "  x.src = '" +
                       server_->Url("/o/target") +
                       "';"
                       "  y.src = '/o/inner2';"
                       "  document.getElementById('z').remove();"
                       "};</script>")));

  auto page = Open(server_->Url("/o/main"));
  auto keeper = Open(foreign_server_->Url("/o/keeper"));
  ASSERT_TRUE(WaitFor([&] {
    for (const char* name : {"main", "same-iframe", "child-calls-parent", "foreign-iframe", "blank",
                             "data", "main-done"}) {
      if (!page->FindMessage(name))
        return false;
    }
    return keeper->FindMessage("keeper-done") && keeper->FindMessage("target-loaded");
  })) << "page: "
      << page->log.size() << " keeper: " << keeper->log.size();

  const struct {
    RecordingClient* client;
    const char* sender;
    std::string origin;  // "-" for no message at all
  } cases[] = {
      {page.get(), "main", trusted},
      {page.get(), "same-iframe", trusted},
      {page.get(), "child-calls-parent", trusted},
      {page.get(), "foreign-iframe", foreign},
      {page.get(), "blank", ""},
      {page.get(), "data", ""},
      {keeper.get(), "kept-while-current", foreign},
      {keeper.get(), "target-loaded", trusted},
      {keeper.get(), "stale-navigated-to-trusted", "-"},
      {keeper.get(), "stale-navigated-same-origin", "-"},
      {keeper.get(), "stale-removed", "-"},
      {keeper.get(), "keeper-done", foreign},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sender);
    CefRefPtr<CefProcessMessage> m = c.client->FindMessage(c.sender);
    if (c.origin == "-") {
      EXPECT_EQ(m, nullptr) << "sent as " << m->GetSourceOrigin().ToString();
      continue;
    }
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetSourceOrigin().ToString(), c.origin);
    EXPECT_EQ(m->GetSourceFrameId() != 0, true);
  }
}

TEST_F(BridgeTest, OversizedMessagesAreRefusedInTheWebProcess) {
  // 4 Mi UTF-16 units are 8 MiB alone: over the cap with the name. Half of that passes.
  server_->Serve("/bridge/big", Response::Html(Page(R"(<script>
    var over = kelvoSend('over', 'x'.repeat(4 * 1024 * 1024));
    var under = kelvoSend('under', 'y'.repeat(2 * 1024 * 1024));
    kelvoSend('answers', over, under);
  </script>)")));
  auto client = Open(server_->Url("/bridge/big"));
  ASSERT_TRUE(WaitFor([&] { return client->FindMessage("answers") != nullptr; }));
  auto answers = client->FindMessage("answers")->GetArgumentList();
  EXPECT_FALSE(answers->GetBool(0));
  EXPECT_TRUE(answers->GetBool(1));
  EXPECT_EQ(client->FindMessage("over"), nullptr);
  ASSERT_NE(client->FindMessage("under"), nullptr);
  EXPECT_EQ(client->FindMessage("under")->GetArgumentList()->GetString(0).length(),
            std::size_t{2} << 20);
}

TEST_F(BridgeTest, ValuesCrossFromNativeCodeToThePage) {
  server_->Serve("/bridge/values", Response::Html(Page(R"(<script>
    var o = kelvoMake();
    var ro = (function() { 'use strict'; try { o.ro = 2; } catch (e) {} return o.ro; })();
    var same = {k: 1};
    var thrown = '';
    try { kelvoThrow(); } catch (e) { thrown = String(e.message || e); }
    kelvoSend('made', typeof o.s, o.s, o.i, o.d, o.b, o.n === null, o.u === undefined,
              Array.isArray(o.a) ? o.a.join('|') : 'no', Object.keys(o).join(','), ro,
              kelvoKinds('s', 1, 1.5, true, null, undefined, {}, [1], function() {}, new Date()),
              kelvoEcho(same) === same, kelvoDecline() === undefined, thrown);
  </script>)")));
  auto client = Open(server_->Url("/bridge/values"));
  ASSERT_TRUE(WaitFor([&] { return client->FindMessage("made") != nullptr; }));
  auto a = client->FindMessage("made")->GetArgumentList();
  EXPECT_EQ(a->GetString(0).ToString(), "string");
  EXPECT_EQ(a->GetString(1).ToString(), "文字");
  EXPECT_EQ(a->GetInt(2), -42);
  EXPECT_EQ(a->GetDouble(3), 1.5);
  EXPECT_TRUE(a->GetBool(4));
  EXPECT_TRUE(a->GetBool(5));
  EXPECT_TRUE(a->GetBool(6));
  EXPECT_EQ(a->GetString(7).ToString(), "1|x");
  EXPECT_EQ(a->GetString(8).ToString(), "s,i,d,b,n,u,a,ro");  // "hidden" does not enumerate
  EXPECT_EQ(a->GetInt(9), 1);                                 // "ro" stays read-only
  EXPECT_EQ(a->GetString(10).ToString(),
            "string,int,double,bool,null,undefined,object,array,function,date");
  EXPECT_TRUE(a->GetBool(11));
  EXPECT_TRUE(a->GetBool(12));
  EXPECT_NE(a->GetString(13).ToString().find("native failure"), std::string::npos);
}

// Native functions look and behave like functions to pages, and calling them leaves nothing behind:
// no property appears on the window, and no setter a page defined is reached.
TEST_F(BridgeTest, NativeFunctionsBehaveAsFunctionsAndLeaveNoTrace) {
  server_->Serve("/bridge/shape", Response::Html(Page(R"(<script>
    var touched = [];
    Object.defineProperty(Object.prototype, '0', {
      set: function() { touched.push('index'); }, get: function() { return 'page'; },
      configurable: true});
    var before = Object.getOwnPropertyNames(window);
    var object = {a: 1};
    var echoed = kelvoEcho(object);
    var list = kelvoEcho([1, 2]);
    var fn = kelvoEcho(function() { return 'mine'; });
    var added = Object.getOwnPropertyNames(window).filter(function(n) {
      return before.indexOf(n) < 0;
    });
    delete Object.prototype[0];
    kelvoSend('shape', typeof kelvoEcho, kelvoEcho.name, kelvoEcho instanceof Function,
              Object.prototype.toString.call(kelvoEcho), kelvoEcho.call(null, 'c'),
              kelvoEcho.apply(null, ['a']), kelvoEcho.bind(null, 'b')(), echoed === object,
              list[1], fn(), added.join(','), touched.join(','));
  </script>)")));
  auto client = Open(server_->Url("/bridge/shape"));
  ASSERT_TRUE(WaitFor([&] { return client->FindMessage("shape") != nullptr; }));
  auto a = client->FindMessage("shape")->GetArgumentList();
  EXPECT_EQ(a->GetString(0).ToString(), "function");
  EXPECT_EQ(a->GetString(1).ToString(), "kelvoEcho");
  EXPECT_TRUE(a->GetBool(2));
  EXPECT_EQ(a->GetString(3).ToString(), "[object Function]");
  EXPECT_EQ(a->GetString(4).ToString(), "c");
  EXPECT_EQ(a->GetString(5).ToString(), "a");
  EXPECT_EQ(a->GetString(6).ToString(), "b");
  EXPECT_TRUE(a->GetBool(7));
  EXPECT_EQ(a->GetInt(8), 2);
  EXPECT_EQ(a->GetString(9).ToString(), "mine");
  EXPECT_EQ(a->GetString(10).ToString(), "");
  EXPECT_EQ(a->GetString(11).ToString(), "");
}

TEST_F(BridgeTest, PageObjectsArriveAsDictionaries) {
  server_->Serve("/bridge/command", Response::Html(Page(R"(<script>
    kelvoSend('update', {n: 1, t: 's', f: true, z: null, l: [1, 'two'], o: {deep: 'yes'},
                         fn: function() {}, u: undefined});
    var child = Object.create({inherited: 1});
    child.own = 2;
    Object.defineProperty(child, 'hidden', {value: 3, enumerable: false});
    kelvoSend('own', child);
  </script>)")));
  auto client = Open(server_->Url("/bridge/command"));
  ASSERT_TRUE(WaitFor([&] { return client->FindMessage("update") != nullptr; }));
  auto d = client->FindMessage("update")->GetArgumentList()->GetDictionary(0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetInt("n"), 1);
  EXPECT_EQ(d->GetString("t").ToString(), "s");
  EXPECT_TRUE(d->GetBool("f"));
  EXPECT_EQ(d->GetType("z"), VTYPE_NULL);
  EXPECT_EQ(d->GetList("l")->GetString(1).ToString(), "two");
  EXPECT_EQ(d->GetDictionary("o")->GetString("deep").ToString(), "yes");
  EXPECT_EQ(d->GetType("fn"), VTYPE_NULL);
  // Own enumerable keys only: nothing of the prototype, nothing hidden.
  ASSERT_TRUE(WaitFor([&] { return client->FindMessage("own") != nullptr; }));
  CefDictionaryValue::KeyList keys;
  client->FindMessage("own")->GetArgumentList()->GetDictionary(0)->GetKeys(keys);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].ToString(), "own");
}

TEST_F(BridgeTest, ValuesCrossFromTheBrowserToThePage) {
  server_->Serve("/bridge/deliver", Response::Html(Page(R"(<script>
    window.onKelvoMessage = function() {
      kelvoSend('delivered', JSON.stringify(Array.prototype.slice.call(arguments)));
    };
    kelvoSend('ready');
  </script>)")));
  auto client = Open(server_->Url("/bridge/deliver"));
  ASSERT_TRUE(WaitFor([&] { return client->FindMessage("ready") != nullptr; }));
  auto m = CefProcessMessage::Create("deliver");
  auto args = m->GetArgumentList();
  args->SetString(0, "s\"q");
  args->SetInt(1, 7);
  args->SetDouble(2, 2.5);
  args->SetBool(3, true);
  args->SetNull(4);
  auto dict = CefDictionaryValue::Create();
  dict->SetDouble("a", 1.0);
  dict->SetString("b", "x");
  args->SetDictionary(5, dict);
  auto list = CefListValue::Create();
  list->SetInt(0, 1);
  list->SetString(1, "y");
  args->SetList(6, list);
  ASSERT_TRUE(client->browser->SendProcessMessage(PID_RENDERER, m));
  ASSERT_TRUE(WaitFor([&] { return client->FindMessage("delivered") != nullptr; }));
  EXPECT_EQ(client->FindMessage("delivered")->GetArgumentList()->GetString(0).ToString(),
            R"(["s\"q",7,2.5,true,null,{"a":1,"b":"x"},[1,"y"]])");
}

TEST_F(BridgeTest, MessagesGoToTheRendererAndBackInOrder) {
  server_->Serve("/bridge/echo", Response::Html(Page("<script>kelvoSend('ready');</script>")));
  auto client = Open(server_->Url("/bridge/echo"));
  ASSERT_TRUE(WaitFor([&] { return client->FindMessage("ready") != nullptr; }));
  constexpr int kCount = 30;
  for (int i = 0; i < kCount; ++i) {
    auto m = CefProcessMessage::Create("echo");
    m->GetArgumentList()->SetInt(0, i);
    m->GetArgumentList()->SetString(1, "账号\\\"");
    auto d = CefDictionaryValue::Create();
    d->SetBool("flag", i % 2 == 0);
    m->GetArgumentList()->SetDictionary(2, d);
    client->browser->SendProcessMessage(PID_RENDERER, m);
  }
  auto replies = [&] {
    std::vector<CefRefPtr<CefProcessMessage>> out;
    for (auto& m : client->messages) {
      if (m->GetName().ToString() == "echo-reply")
        out.push_back(m);
    }
    return out;
  };
  ASSERT_TRUE(WaitFor([&] { return replies().size() == kCount; }));
  auto got = replies();
  for (int i = 0; i < kCount; ++i) {
    auto a = got[static_cast<std::size_t>(i)]->GetArgumentList();
    EXPECT_EQ(a->GetInt(0), i);
    EXPECT_EQ(a->GetString(1).ToString(), "账号\\\"");
    EXPECT_EQ(a->GetDictionary(2)->GetBool("flag"), i % 2 == 0);
  }
}

TEST_F(BridgeTest, DomVisitSetsAttributesOfExistingElementsOnly) {
  server_->Serve(
      "/bridge/form",
      Response::Html(Page("<input id='loginname'><script>kelvoSend('ready');</script>")));
  auto client = Open(server_->Url("/bridge/form"));
  ASSERT_TRUE(WaitFor([&] { return client->FindMessage("ready") != nullptr; }));
  for (const char* id : {"loginname", "missing"}) {
    auto m = CefProcessMessage::Create("visit");
    m->GetArgumentList()->SetString(0, id);
    m->GetArgumentList()->SetString(1, "value");
    m->GetArgumentList()->SetString(2, "a\"b\\c");
    client->browser->SendProcessMessage(PID_RENDERER, m);
  }
  auto visited = [&] {
    std::vector<CefRefPtr<CefProcessMessage>> out;
    for (auto& m : client->messages) {
      if (m->GetName().ToString() == "visited")
        out.push_back(m);
    }
    return out;
  };
  ASSERT_TRUE(WaitFor([&] { return visited().size() == 2; }));
  EXPECT_TRUE(visited()[0]->GetArgumentList()->GetBool(0));
  EXPECT_EQ(visited()[0]->GetArgumentList()->GetString(1).ToString(), "a\"b\\c");
  EXPECT_FALSE(visited()[1]->GetArgumentList()->GetBool(0));
}

TEST_F(BridgeTest, BrowserSideScriptsRunInTheMainFrame) {
  server_->Serve("/bridge/run", Response::Html(Page("<script>kelvoSend('ready');</script>")));
  auto client = Open(server_->Url("/bridge/run"));
  ASSERT_TRUE(WaitFor([&] { return client->FindMessage("ready") != nullptr; }));
  auto frame = client->browser->GetMainFrame();
  EXPECT_EQ(frame->GetURL().ToString(), server_->Url("/bridge/run"));
  frame->ExecuteJavaScript("kelvoSend('ran', location.pathname)", frame->GetURL(), 0);
  ASSERT_TRUE(WaitFor([&] { return client->FindMessage("ran") != nullptr; }));
  EXPECT_EQ(client->FindMessage("ran")->GetArgumentList()->GetString(0).ToString(), "/bridge/run");
}

}  // namespace
}  // namespace kelvo::engine::test
