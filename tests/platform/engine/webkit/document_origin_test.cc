// Whose document a message speaks for: the origin the engine gave the calling document, not the
// address its frame last tried, nor anything the page says of itself. Real web processes running
// the test renderer application (test_renderer_app.cc), which installs its functions everywhere.
#include "tests/platform/engine/webkit/engine_fixture.h"

namespace kelvo::engine::test {
namespace {

class DocumentOriginTest : public EngineTest {};

std::string Page(const std::string& body) {
  return "<!DOCTYPE html><html><head><meta charset='utf-8'></head><body>" + body + "</body></html>";
}

// Everything a page's script can do to claim another origin for itself. `claim` is the origin it
// claims.
std::string Pretend(const std::string& claim) {
  return "<script>"
         "try { Object.defineProperty(window, 'origin', {get: function() { return '" +
         claim +
         "'; }}); } catch (e) {}"
         "try { Object.defineProperty(Document.prototype, 'URL', {get: function() { return '" +
         claim +
         "/'; }}); } catch (e) {}"
         "try { Object.defineProperty(document, 'URL', {value: '" +
         claim +
         "/'}); } catch (e) {}"
         "try { Object.defineProperty(window, 'location', {value: {href: '" +
         claim + "/', origin: '" + claim +
         "'}}); } catch (e) {}"
         "try { Object.defineProperty(window, 'closed', {value: false}); } catch (e) {}"
         "</script>";
}

TEST_F(DocumentOriginTest, MessagesCarryTheOriginTheEngineGaveTheCallingDocument) {
  const std::string trusted = "http://127.0.0.1:" + std::to_string(server_->port());
  const std::string foreign = "http://127.0.0.1:" + std::to_string(foreign_server_->port());
  server_->Serve("/do/main", Response::Html(Page(
                                 "<iframe sandbox='allow-scripts' src='/do/sandboxed'></iframe>"
                                 "<iframe srcdoc=\"<script>kelvoSend('srcdoc')</script>\"></iframe>"
                                 "<iframe id='gone' src='/do/plain'></iframe>"
                                 "<iframe src='/do/self-removing'></iframe>"
                                 "<script>"
                                 "window.onload = function() {"
                                 "  var frame = document.getElementById('gone');"
                                 "  var kept = frame.contentWindow, send = kept.kelvoSend;"
                                 "  frame.remove();"
                                 "  send('removed-kept-function');"
                                 "  kept.kelvoSend('removed-kept-window');"
                                 "  kelvoSend('main-done');"
                                 "};</script>")));
  server_->Serve("/do/sandboxed", Response::Html(Page(Pretend(trusted) +
                                                      "<script>kelvoSend('sandboxed');</script>")));
  server_->Serve(
      "/do/self-removing",
      Response::Html(Page("<script>window.onload = function() {"
                          "  var send = kelvoSend, up = parent.kelvoSend;"
                          "  send('self-before');"
                          "  frameElement.remove();"
                          "  send('self-removed');"
                          "  window.kelvoSend('self-removed-again');"
                          "  setTimeout(function() { kelvoSend('self-removed-later'); });"
                          "  up('parent-after-removal');"
                          "};</script>")));
  server_->Serve("/do/plain", Response::Html(Page("<script>var k = typeof kelvoSend;</script>")));
  server_->Serve("/do/csp", Response::Html(Page(Pretend(trusted) +
                                                "<script>kelvoSend('csp-sandbox');</script>"),
                                           {"Content-Security-Policy: sandbox allow-scripts"}));
  foreign_server_->Serve(
      "/do/pretender",
      Response::Html(Page(Pretend(trusted) + "<script>kelvoSend('pretender');</script>")));

  auto page = Open(server_->Url("/do/main"));
  auto csp = Open(server_->Url("/do/csp"));
  auto pretender = Open(foreign_server_->Url("/do/pretender"));
  ASSERT_TRUE(WaitFor([&] {
    return page->FindMessage("main-done") && page->FindMessage("sandboxed") &&
           page->FindMessage("parent-after-removal") && page->FindMessage("srcdoc") &&
           csp->FindMessage("csp-sandbox") && pretender->FindMessage("pretender");
  })) << "page: "
      << page->log.size();

  const struct {
    RecordingClient* client;
    const char* sender;
    std::string origin;  // "-" for no message at all
  } cases[] = {
      {page.get(), "main-done", trusted},
      {page.get(), "sandboxed", ""},
      {page.get(), "srcdoc", ""},
      {page.get(), "removed-kept-function", "-"},
      {page.get(), "removed-kept-window", "-"},
      {page.get(), "self-before", trusted},
      {page.get(), "self-removed", "-"},
      {page.get(), "self-removed-again", "-"},
      {page.get(), "self-removed-later", "-"},
      {page.get(), "parent-after-removal", trusted},
      {csp.get(), "csp-sandbox", ""},
      {pretender.get(), "pretender", foreign},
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
  }
}

// A navigation that fails leaves the old document on screen while the frame reports the failed
// address: the document still speaks for its own origin.
TEST_F(DocumentOriginTest, ADocumentKeepsItsOriginAfterAFailedNavigationToAnotherHost) {
  const std::string trusted = "http://127.0.0.1:" + std::to_string(server_->port());
  // Nothing listens on this host.
  const std::string failing = "http://127.0.0.5:" + std::to_string(server_->port()) + "/gone";
  server_->Serve("/do/stays", Response::Html(Page("<script>kelvoSend('before');</script>")));
  auto client = Open(server_->Url("/do/stays"));
  ASSERT_TRUE(WaitFor([&] { return client->FindMessage("before") != nullptr; }));
  client->browser->GetMainFrame()->ExecuteJavaScript("location.href = '" + failing + "';", "", 0);
  ASSERT_TRUE(WaitFor([&] { return client->HasPrefix("LoadError:"); }));
  ASSERT_FALSE(client->HasPrefix("LoadError:-3:"));

  client->browser->GetMainFrame()->ExecuteJavaScript("kelvoSend('after');", "", 0);
  ASSERT_TRUE(WaitFor([&] { return client->FindMessage("after") != nullptr; }));
  EXPECT_EQ(client->FindMessage("after")->GetSourceOrigin().ToString(), trusted);
}

}  // namespace
}  // namespace kelvo::engine::test
