// The test double must behave like the engine where client code depends on it.
#include <gtest/gtest.h>

#include "tests/support/engine_fake/fake_engine.h"
#include "tests/support/engine_fake/fake_renderer.h"

namespace kelvo::engine::fake {
namespace {

// One object serves as client and as its own handlers, so a single log shows the order of calls
// across them. It cancels popups, and lets a close go on by answering false from DoClose.
class Client : public CefClient,
               public CefLifeSpanHandler,
               public CefDownloadHandler,
               public CefRequestHandler {
 public:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
  void OnRenderProcessTerminated(CefRefPtr<ZurErudavu>, TerminationStatus status) override {
    log.push_back("gone " + std::to_string(static_cast<int>(status)));
  }
  CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }
  bool OnBeforePopup(CefRefPtr<ZurErudavu>,
                     CefRefPtr<CefFrame>,
                     const CefString& url,
                     const CefString&,
                     cef_window_open_disposition_t,
                     bool,
                     const CefPopupFeatures&,
                     CefWindowInfo&,
                     CefRefPtr<CefClient>&,
                     CefBrowserSettings&,
                     bool*) override {
    log.push_back("popup " + url.ToString());
    return true;
  }
  bool DoClose(CefRefPtr<ZurErudavu>) override {
    log.push_back("doclose");
    return false;
  }
  void OnBeforeClose(CefRefPtr<ZurErudavu>) override { log.push_back("closed"); }
  void OnBeforeDownload(CefRefPtr<ZurErudavu>,
                        CefRefPtr<CefDownloadItem>,
                        const CefString&,
                        CefRefPtr<CefBeforeDownloadCallback> callback) override {
    // With save_to null the callback is left alone, which is how the test gets a download the
    // client did not take up. Neither case writes to the log.
    if (save_to)
      callback->Continue(save_to, false);
  }
  bool OnProcessMessageReceived(CefRefPtr<ZurErudavu>,
                                CefProcessId,
                                CefRefPtr<CefProcessMessage> m) override {
    log.push_back("message " + m->GetName().ToString() + " from " +
                  m->GetSourceOrigin().ToString());
    return true;
  }
  std::vector<std::string> log;
  const char* save_to = nullptr;
  IMPLEMENT_REFCOUNTING(Client);
};

// Walks one browser from creation to close. The log is compared once, at the end, so the order of
// the steps in between is part of what is tested.
TEST(FakeEngineTest, RecordsCreationStorageAndDrivesCallbacks) {
  FakeEngine& engine = FakeEngine::Get();
  engine.Reset();
  // Has to come before CreateBrowser, since the browser takes the folder that is current when it
  // is made.
  CefCookieManager::GetGlobalManager(nullptr)->SetStoragePath("/data/cacheData/7", false, nullptr);
  CefRefPtr<Client> client = new Client();
  CefWindowInfo info;
  // The rectangle gives edges and the window info a size: 810 - 10 = 800 wide, as expected below.
  info.SetAsChild(nullptr, RECT{10, 20, 810, 620});
  ASSERT_TRUE(ZurErudavuHost::CreateBrowser(info, client, "https://127.0.0.1:47443/",
                                            CefBrowserSettings(), nullptr));
  FakeBrowser* b = engine.Last();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->storage, "/data/cacheData/7");
  EXPECT_EQ(b->window_info.width, 800);

  EXPECT_TRUE(engine.Popup(*b, "https://127.0.0.1:47444/game"));
  // save_to is still null, so the client does not continue and the path comes back empty; the same
  // download is taken up once it is set.
  EXPECT_EQ(engine.Download(*b, "https://x/f.exe", "f.exe"), "");
  client->save_to = "/tmp/f.exe";
  EXPECT_EQ(engine.Download(*b, "https://x/f.exe", "f.exe"), "/tmp/f.exe");
  // The origin is already in the message, so it is passed on as it is and must show up in the log.
  engine.MessageFromRenderer(*b, MessageFrom("close", "https://127.0.0.1:47443"));

  // Messages to the renderer fail from here until Reload brings it back, which the two sends below
  // show from both sides.
  engine.RendererGone(*b);
  EXPECT_FALSE(b->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create("m")));
  b->Reload();
  EXPECT_TRUE(b->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create("m")));

  b->GetMainFrame()->ExecuteJavaScript("f()", "https://127.0.0.1:47443/", 0);
  ASSERT_EQ(b->scripts.size(), 1u);
  EXPECT_EQ(b->scripts[0].code, "f()");

  b->GetHost()->CloseBrowser(false);
  EXPECT_TRUE(b->close_requested);
  EXPECT_FALSE(b->close_forced);
  // False is the client's own answer from DoClose, and it lets the close run on to OnBeforeClose.
  EXPECT_FALSE(engine.FinishClose(*b));
  EXPECT_EQ(b->GetWindowHandle(), nullptr);
  // Five entries: the two downloads leave none, and the 2 in the third is the number of the
  // default status, TS_PROCESS_CRASHED.
  EXPECT_EQ(client->log, (std::vector<std::string>{"popup https://127.0.0.1:47444/game",
                                                   "message close from https://127.0.0.1:47443",
                                                   "gone 2", "doclose", "closed"}));
}

// The completion must wait for FinishClears and then run exactly once: the count goes 0, 1, and
// stays 1 after a second FinishClears, which finds the queue empty.
TEST(FakeEngineTest, ClearStoragePathCanEndLater) {
  FakeEngine& engine = FakeEngine::Get();
  engine.Reset();
  engine.defer_clears = true;
  struct Done : CefCompletionCallback {
    void OnComplete() override { ++count; }
    int count = 0;
    IMPLEMENT_REFCOUNTING(Done);
  };
  CefRefPtr<Done> done = new Done();
  CefCookieManager::GetGlobalManager(nullptr)->ClearStoragePath("/data/cacheData/7", done.get());
  EXPECT_EQ(done->count, 0);
  engine.FinishClears();
  EXPECT_EQ(done->count, 1);
  engine.FinishClears();
  EXPECT_EQ(done->count, 1);
}

// One handler behind two functions, told apart by name, to give the three outcomes a page call can
// have: an exception, a call not handled (no arguments), and a value.
class Echo : public CefV8Handler {
 public:
  bool Execute(const CefString& name,
               CefRefPtr<CefV8Value>,
               const CefV8ValueList& args,
               CefRefPtr<CefV8Value>& retval,
               CefString& exception) override {
    if (name.ToString() == "fail") {
      exception = "no";
      return true;
    }
    if (args.empty())
      return false;
    CefRefPtr<CefV8Value> o = CefV8Value::CreateObject();
    o->SetValue("got", args[0], V8_PROPERTY_ATTRIBUTE_NONE);
    retval = o;
    CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create("seen");
    // The browser is found through the current context, so this line needs one to be entered while
    // the handler runs. Page.Call has to see to that, as the test makes its calls outside any
    // Scope.
    CefV8Context::GetCurrentContext()->GetBrowser()->SendProcessMessage(PID_BROWSER, m);
    return true;
  }
  IMPLEMENT_REFCOUNTING(Echo);
};

TEST(FakeRendererTest, PageCallsReachHandlersInTheCurrentContext) {
  FakePage page("https://127.0.0.1:47443/");
  {
    // Ends with the block, so the functions are made inside the page's context, while the null
    // expected after it shows that the context was left again.
    FakePage::Scope scope(page);
    CefRefPtr<CefV8Handler> handler = new Echo();
    page.global()->SetValue("echo", CefV8Value::CreateFunction("echo", handler),
                            V8_PROPERTY_ATTRIBUTE_NONE);
    page.global()->SetValue("fail", CefV8Value::CreateFunction("fail", handler),
                            V8_PROPERTY_ATTRIBUTE_NONE);
  }
  EXPECT_EQ(CefV8Context::GetCurrentContext(), nullptr);
  auto r = page.Call("echo", {CefV8Value::CreateInt(3)});
  EXPECT_TRUE(r.handled);
  EXPECT_EQ(Describe(r.value), "{\"got\":3}");
  ASSERT_EQ(page.browser()->sent.size(), 1u);
  // A function that exists but answers false is found and not handled; the missing one further
  // down is not even found. The two must stay distinct.
  EXPECT_FALSE(page.Call("echo", {}).handled);
  EXPECT_EQ(page.Call("fail", {}).exception, "no");
  EXPECT_FALSE(page.Call("missing", {}).found);

  // An entry with no attributes is enough for GetElementById to find the element. The visitor then
  // adds "value" to it, which is read back from this same map.
  page.browser()->document.elements["loginname"] = {};
  struct Fill : CefDOMVisitor {
    void Visit(CefRefPtr<CefDOMDocument> d) override {
      d->GetElementById("loginname")->SetElementAttribute("value", "me");
      missing = d->GetElementById("nope") == nullptr;
    }
    bool missing = false;
    IMPLEMENT_REFCOUNTING(Fill);
  };
  CefRefPtr<Fill> fill = new Fill();
  // The visit has to be over when this returns, since the results are looked at straight away.
  page.frame()->VisitDOM(fill.get());
  EXPECT_EQ(page.browser()->document.elements["loginname"]["value"], "me");
  EXPECT_TRUE(fill->missing);
}

// Sends a message named after the function called. Execute answers true whatever became of the
// send, so the send's own result is handed back as the return value.
class Sender : public CefV8Handler {
 public:
  bool Execute(const CefString& name,
               CefRefPtr<CefV8Value>,
               const CefV8ValueList&,
               CefRefPtr<CefV8Value>& retval,
               CefString&) override {
    retval =
        CefV8Value::CreateBool(CefV8Context::GetCurrentContext()->GetBrowser()->SendProcessMessage(
            PID_BROWSER, CefProcessMessage::Create(name)));
    return true;
  }
  IMPLEMENT_REFCOUNTING(Sender);
};

// Puts "send" into one context, entered just for that time. Enter and Exit must stay paired, or
// later calls would run with the wrong context current.
void Install(CefRefPtr<CefV8Context> context) {
  context->Enter();
  context->GetGlobal()->SetValue("send", CefV8Value::CreateFunction("send", new Sender()),
                                 V8_PROPERTY_ATTRIBUTE_NONE);
  context->Exit();
}

// The origin must be that of the document a frame shows when it sends, not the one it was added
// with, and a function left from an earlier document must not send at all.
TEST(FakeRendererTest, FramesSendWithTheOriginOfTheirCurrentDocument) {
  FakePage page("https://lobby.example.net/index.html");
  FakeFrame* same = page.AddFrame("https://lobby.example.net/child");
  FakeFrame* foreign = page.AddFrame("https://ads.example.com/");
  FakeFrame* blank = page.AddFrame("about:blank");
  for (FakeFrame* f : {page.frame().get(), same, foreign, blank})
    Install(f->GetV8Context());
  // The main frame counts as well: one plus the three added.
  ASSERT_EQ(page.browser()->frames.size(), 4u);

  // The foreign frame keeps a function of its own, then is navigated to the lobby.
  foreign->GetV8Context()->Enter();
  CefRefPtr<CefV8Value> kept = foreign->GetV8Context()->GetGlobal()->GetValue("send");
  foreign->GetV8Context()->Exit();
  // `kept` was taken before this and belongs to the old document. Installing again afterwards
  // gives the frame a second "send" that belongs to the new one, so both can be called below.
  page.Navigate(*foreign, "https://lobby.example.net/taken");
  Install(foreign->GetV8Context());

  EXPECT_TRUE(page.Call("send", {}).handled);
  EXPECT_TRUE(page.CallIn(*same, "send", {}).handled);
  EXPECT_TRUE(page.CallIn(*blank, "send", {}).handled);
  // The function itself still exists, so it is found, but its document is gone and the call is not
  // handled.
  const auto stale = page.CallFunction(kept, {});
  EXPECT_TRUE(stale.found);
  EXPECT_FALSE(stale.handled);
  EXPECT_TRUE(page.CallIn(*foreign, "send", {}).handled);
  // In order of the calls: main, same, blank, and the navigated frame. The blank page has an empty
  // origin, the stale call adds no entry, and the last frame counts as the lobby although it began
  // on another site.
  EXPECT_EQ(page.browser()->sent_origins,
            (std::vector<std::string>{"https://lobby.example.net", "https://lobby.example.net", "",
                                      "https://lobby.example.net"}));
  EXPECT_EQ(page.browser()->sent.size(), 4u);
}

}  // namespace
}  // namespace kelvo::engine::fake
