// Browsers, their callbacks and their storage, with real WebKit.
#include <gdk/gdkkeysyms.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/engine/process_identity.h"
#include "platform/win/desktop/audio_session.h"
#include "platform/win/windows/display/widget_host_gtk.h"
#include "tests/platform/engine/webkit/engine_fixture.h"

namespace kelvo::engine::test {
namespace {

// Opens real browsers on pages from the loopback servers and judges them by what they report back.
// A test serves its page, opens a browser, usually through Open, and runs the main loop with
// WaitFor until the client's log or the page's kelvoSend messages show the outcome. Callbacks
// become text lines in `log`, so assertions compare strings and their positions, while messages
// from the web process collect in `messages`. Several tests also run the loop for a fixed time
// with RunFor, because something that must not happen gives no event to wait for. The servers and
// the parent window are shared by the tests, which therefore serve paths of their own.
class BrowserTest : public EngineTest {};

// The charset stands before `head`, so a title such as 你好 is read as UTF-8. Both arguments go in
// verbatim, so markup and scripts in them take effect.
std::string Page(const std::string& head, const std::string& body) {
  return "<!DOCTYPE html><html><head><meta charset='utf-8'>" + head + "</head><body>" + body +
         "</body></html>";
}

// Counts by prefix, so a short prefix can match several kinds of line: "LoadE" would count both
// LoadEnd and LoadError.
int Count(const RecordingClient& c, const std::string& prefix) {
  return static_cast<int>(std::count_if(
      c.log.begin(), c.log.end(), [&](const std::string& l) { return l.starts_with(prefix); }));
}

// Works only while the browser is open: once it has closed, its window handle is null.
GtkWidget* ViewOf(CefRefPtr<ZurErudavu> browser) {
  return GetAttachedWidget(browser->GetHost()->GetWindowHandle());
}

TEST_F(BrowserTest, LoadTitleAndAddressArriveAfterCreation) {
  server_->Serve("/b/title", Response::Html(Page("<title>你好 page</title>", "hello")));
  auto client = Open(server_->Url("/b/title"));
  ASSERT_TRUE(client->WaitLoaded());
  // The title is reported by a callback of its own, with no fixed place relative to LoadEnd, so it
  // gets its own wait.
  ASSERT_TRUE(WaitFor([&] { return client->Has("Title:你好 page"); }));
  // The first line of the log shows that no other recorded callback came before the creation.
  EXPECT_EQ(client->log.front(), "AfterCreated");
  EXPECT_TRUE(client->Has("Address:" + server_->Url("/b/title")));
  EXPECT_LT(client->IndexOf("LoadStart:" + server_->Url("/b/title")),
            client->IndexOf("LoadEnd:200"));
  EXPECT_GT(client->browser->GetIdentifier(), 0);
  EXPECT_NE(client->browser->GetHost()->GetWindowHandle(), nullptr);
}

// A client that keeps no reference to its browser: the engine keeps the browser until it closed.
class LoadOnlyClient : public CefClient, public CefLoadHandler {
 public:
  // The load handler is the only one this client offers, so it gets no creation callback that
  // could hand it the browser early.
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  void OnLoadEnd(CefRefPtr<ZurErudavu> b, CefRefPtr<CefFrame>, int) override {
    loaded = true;
    browser = b;  // only now, so the engine alone held it while loading
  }
  bool loaded = false;
  CefRefPtr<ZurErudavu> browser;
  IMPLEMENT_REFCOUNTING(LoadOnlyClient);
};

// The id (as this process sees ids) of the browser's web process, from what the process itself
// answers: its id in its own namespace (the sandbox's) and its start time; 0 when no answer came.
int WebProcessId(RecordingClient& client) {
  const std::size_t before = client.messages.size();
  if (!client.browser->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create("pid")))
    return 0;
  ProcessIdentity identity;
  WaitFor([&] {
    for (std::size_t i = before; i < client.messages.size(); ++i) {
      if (client.messages[i]->GetName().ToString() == "pid-reply") {
        CefRefPtr<CefListValue> reply = client.messages[i]->GetArgumentList();
        identity.inner_pid = reply->GetInt(0);
        identity.start_ticks = std::stoull("0" + reply->GetString(1).ToString());
      }
    }
    return identity.inner_pid != 0;
  });
  return identity.inner_pid != 0 ? FindDescendantProcess(identity) : 0;
}

TEST_F(BrowserTest, KilledWebProcessIsReportedAndReloadStartsANewOne) {
  server_->Serve("/b/crash", Response::Html(Page("<title>alive</title>", "alive")));
  auto client = Open(server_->Url("/b/crash"));
  ASSERT_TRUE(client->WaitLoaded());
  const int pid = WebProcessId(*client);
  ASSERT_GT(pid, 0);

  // SIGKILL cannot be caught, so the web process ends at once without telling anyone; the report
  // must come from the engine noticing its end.
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  ASSERT_TRUE(WaitFor([&] { return client->HasPrefix("RendererGone:"); }, 10000));
  EXPECT_TRUE(client->Has("RendererGone:" + std::to_string(TS_PROCESS_CRASHED)))
      << client->log.back();
  // Open raises the client's flag around the creation, and the log has not been cleared since, so
  // this covers that call as well.
  EXPECT_FALSE(client->Has("REENTERED"));
  // Nobody would read it: the message is refused, not lost silently.
  EXPECT_FALSE(client->browser->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create("pid")));

  // WaitLoaded looks through the whole log. With the first LoadEnd still in it, the wait after
  // Reload would succeed before anything was loaded.
  client->log.clear();
  // While the flag is up, a creation or process-end callback logs "REENTERED", which shows that it
  // ran inside Reload.
  client->in_client_call = true;
  client->browser->Reload();
  client->in_client_call = false;
  ASSERT_TRUE(client->WaitLoaded());
  const int new_pid = WebProcessId(*client);
  EXPECT_GT(new_pid, 0);
  EXPECT_NE(new_pid, pid);
  EXPECT_FALSE(client->Has("REENTERED"));
}

// The engine's network processes (children of this process), found by their command name.
std::vector<int> NetworkProcesses() {
  std::vector<int> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::ifstream comm(entry.path().string() + "/comm");
    std::string command;
    std::getline(comm, command);
    std::ifstream stat(entry.path().string() + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos || command.rfind("WebKitNetwork", 0) != 0)
      continue;
    std::istringstream rest(line.substr(close + 2));
    std::string state;
    int ppid = 0;
    rest >> state >> ppid;
    if (ppid == getpid() && state != "Z")
      found.push_back(std::stoi(name));
  }
  return found;
}

TEST_F(BrowserTest, AKilledNetworkProcessIsReplacedAndEveryViewLoadsAgain) {
  // Over TLS too: the bundle's trust lived in the process that went.
  LoopbackServer& tls = *trusted_tls_server_;
  server_->Serve("/b/net", Response::Html(Page("<title>net</title>", "net")));
  tls.Serve("/b/net-tls", Response::Html(Page("<title>net</title>", "net")));
  auto first = Open(server_->Url("/b/net"));
  auto second = Open(tls.Url("/b/net-tls"), "other-storage");
  ASSERT_TRUE(first->WaitLoaded());
  ASSERT_TRUE(second->WaitLoaded());
  const std::vector<int> killed = NetworkProcesses();
  ASSERT_FALSE(killed.empty());
  for (int pid : killed)
    ASSERT_EQ(kill(pid, SIGKILL), 0);
  RunFor(500);

  // The first load over TLS may still fail (the new process has not heard of the bundle's
  // answer yet); the one after it, the client's retry, loads.
  for (RecordingClient* client : {first.get(), second.get()}) {
    bool loaded = false;
    for (int attempt = 0; attempt < 2 && !loaded; ++attempt) {
      client->log.clear();
      client->in_client_call = true;
      client->browser->Reload();
      client->in_client_call = false;
      loaded = WaitFor([&] {
                 return client->HasPrefix("LoadEnd:") || client->HasPrefix("LoadError:");
               }) &&
               client->HasPrefix("LoadEnd:");
    }
    EXPECT_TRUE(loaded) << (client->log.empty() ? "" : client->log.back());
  }
}

// The engine names the process that runs a page: the one the page's own process answers with,
// another for another storage folder, none once it ended, and the new one after a reload.
TEST_F(BrowserTest, TheRenderProcessIdIsThePagesOwnProcessAndFollowsTheNextOne) {
  server_->Serve("/b/process", Response::Html(Page("", "process")));
  const std::string base =
      std::string(g_get_tmp_dir()) + "/kelvo-process-id-" + std::to_string(getpid());
  // One after the other: sandboxed processes started within the same clock tick cannot be told
  // apart from outside their namespaces.
  auto a = Open(server_->Url("/b/process"), base + "/a");
  ASSERT_TRUE(a->WaitLoaded());
  auto b = Open(server_->Url("/b/process"), base + "/b");
  ASSERT_TRUE(b->WaitLoaded());
  const int pid_a = WebProcessId(*a);
  const int pid_b = WebProcessId(*b);
  ASSERT_GT(pid_a, 0);
  ASSERT_NE(pid_a, pid_b);
  EXPECT_TRUE(WaitFor([&] { return a->browser->GetHost()->GetRenderProcessId() == pid_a; }))
      << a->browser->GetHost()->GetRenderProcessId();
  EXPECT_TRUE(WaitFor([&] { return b->browser->GetHost()->GetRenderProcessId() == pid_b; }));

  ASSERT_EQ(kill(pid_a, SIGKILL), 0);
  ASSERT_TRUE(WaitFor([&] { return a->HasPrefix("RendererGone:"); }, 10000));
  EXPECT_EQ(a->browser->GetHost()->GetRenderProcessId(), 0);
  a->browser->Reload();
  ASSERT_TRUE(a->WaitLoaded());
  const int next = WebProcessId(*a);
  ASSERT_GT(next, 0);
  EXPECT_TRUE(WaitFor([&] { return a->browser->GetHost()->GetRenderProcessId() == next; }));
  EXPECT_EQ(b->browser->GetHost()->GetRenderProcessId(), pid_b);
  CloseAll();
  std::error_code ignored;
  std::filesystem::remove_all(base, ignored);
}

TEST_F(BrowserTest, BrowserLivesWithoutTheClientHoldingIt) {
  server_->Serve("/b/plain", Response::Html(Page("", "plain")));
  CefRefPtr<LoadOnlyClient> client = new LoadOnlyClient();
  CefWindowInfo info;
  info.SetAsChild(parent_, RECT{0, 0, 400, 300});
  CefRefPtr<ZurErudavu> browser = ZurErudavuHost::CreateBrowserSync(
      info, client, server_->Url("/b/plain"), CefBrowserSettings(), nullptr);
  ASSERT_NE(browser, nullptr);
  // Noted while the reference is still held, because the failure message below needs the id after
  // it is dropped.
  const int id = browser->GetIdentifier();
  // From here until OnLoadEnd neither the test nor the client holds the browser, so reaching
  // `loaded` proves that the engine kept it alive.
  browser = nullptr;
  ASSERT_TRUE(WaitFor([&] { return client->loaded; })) << "browser " << id << " went away";
  // OnLoadEnd set `browser` in the same call as `loaded`, so it is not null here. This browser was
  // not made by Open, so CloseAll does not know it and the test must close it itself.
  client->browser->GetHost()->CloseBrowser(true);
  // This client records no OnBeforeClose, so the close gets a fixed time instead of a wait for a
  // log line.
  RunFor(200);
  // Drops the client's own reference; if the browser still referred to its client, the two would
  // otherwise keep each other alive.
  client->browser = nullptr;
}

TEST_F(BrowserTest, WhatTheViewCannotShowIsADownloadWhateverItsHeaders) {
  struct Case {
    const char* path;
    const char* type;
    std::vector<std::string> headers;
    bool download;
  };
  const Case cases[] = {
      {"/ct/setup.run", "application/octet-stream", {}, true},
      {"/ct/game.zip", "application/zip", {}, true},
      {"/ct/inline.zip", "application/zip", {"Content-Disposition: inline"}, true},
      {"/ct/page.html",
       "text/html",
       {"Content-Disposition: attachment; filename=\"p.html\""},
       true},
      {"/ct/shown.html", "text/html", {}, false},
      {"/ct/shown.png", "image/png", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    server_->Serve(c.path,
                   Response::Of(c.type, c.download ? std::string(2048, 'z') : "", c.headers));
    const std::string from = std::string(c.path) + "-from";
    server_->Serve(from, Response::Html(Page(
                             "", std::string("<script>location.href='") + c.path + "';</script>")));
    auto client = Open(server_->Url(from));
    if (c.download) {
      EXPECT_TRUE(WaitFor([&] { return client->HasPrefix("Download:" + server_->Url(c.path)); }))
          << client->log.back();
    } else {
      EXPECT_TRUE(WaitFor([&] {
        return client->HasPrefix("Address:" + server_->Url(c.path)) &&
               client->HasPrefix("LoadEnd:");
      }));
      RunFor(300);
      EXPECT_FALSE(client->HasPrefix("Download:"));
    }
    CloseAll();
  }
}

TEST_F(BrowserTest, ALoadTheServerNeverAnswersIsGivenUpAsTimedOut) {
  // A socket that listens and never takes a connection: the kernel completes the handshake and
  // the request waits for good.
  GSocket* silent =
      g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
  GInetAddress* lo = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* any = g_inet_socket_address_new(lo, 0);
  ASSERT_TRUE(g_socket_bind(silent, any, TRUE, nullptr));
  ASSERT_TRUE(g_socket_listen(silent, nullptr));
  GSocketAddress* bound = g_socket_get_local_address(silent, nullptr);
  const int port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
  g_object_unref(bound);
  g_object_unref(any);
  g_object_unref(lo);

  // Over TLS the certificate check of the host waits for the same silence first.
  for (const char* scheme : {"http", "https"}) {
    SCOPED_TRACE(scheme);
    const std::string url = std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + "/never";
    auto client = Open(url);
    ASSERT_TRUE(WaitFor([&] { return client->HasPrefix("LoadError:"); }, 60000));
    EXPECT_TRUE(client->HasPrefix("LoadError:-7:" + url)) << client->log.back();
    RunFor(300);
    EXPECT_FALSE(client->HasPrefix("LoadError:-3:")) << "the stop that follows is not reported";
    CloseAll();
  }
  g_socket_close(silent, nullptr);
  g_object_unref(silent);
}

TEST_F(BrowserTest, APageCutOffHalfwayIsAFailedLoad) {
  GSocket* listener =
      g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
  GInetAddress* lo = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* any = g_inet_socket_address_new(lo, 0);
  ASSERT_TRUE(g_socket_bind(listener, any, TRUE, nullptr));
  ASSERT_TRUE(g_socket_listen(listener, nullptr));
  GSocketAddress* bound = g_socket_get_local_address(listener, nullptr);
  const int port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
  g_object_unref(bound);
  g_object_unref(any);
  g_object_unref(lo);
  // One answer that promises ten times what it sends, then the connection ends.
  std::thread server([listener] {
    GSocket* peer = g_socket_accept(listener, nullptr, nullptr);
    if (peer == nullptr)
      return;
    char request[4096];
    g_socket_receive(peer, request, sizeof request, nullptr, nullptr);
    std::string body = "<html><head><title>cut</title></head><body>";
    body.append(2000, 'x');
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                               std::to_string(body.size() * 10) + "\r\n\r\n" + body;
    g_socket_send(peer, answer.data(), answer.size(), nullptr, nullptr);
    g_socket_close(peer, nullptr);
    g_object_unref(peer);
  });
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/cut";
  auto client = Open(url);
  const bool ended =
      WaitFor([&] { return client->HasPrefix("LoadError:") || client->HasPrefix("LoadEnd:"); });
  server.join();
  g_socket_close(listener, nullptr);
  g_object_unref(listener);
  ASSERT_TRUE(ended);
  RunFor(300);
  EXPECT_TRUE(client->HasPrefix("LoadError:-100:" + url)) << client->log.back();
  EXPECT_FALSE(client->HasPrefix("LoadEnd:"));
}

TEST_F(BrowserTest, FailedLoadReportsItsErrorAndNoLoadEnd) {
  // A port nothing listens on: bind one, note it, close it.
  GSocket* probe =
      g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
  GInetAddress* lo = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* any = g_inet_socket_address_new(lo, 0);
  g_socket_bind(probe, any, TRUE, nullptr);
  GSocketAddress* bound = g_socket_get_local_address(probe, nullptr);
  const int port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
  g_object_unref(bound);
  g_object_unref(any);
  g_object_unref(lo);
  g_socket_close(probe, nullptr);
  g_object_unref(probe);

  // Over TLS the load goes through the engine's tunnel, and still fails as the server's refusal.
  for (const char* scheme : {"http", "https"}) {
    SCOPED_TRACE(scheme);
    const std::string url = std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + "/";
    auto client = Open(url);
    ASSERT_TRUE(WaitFor([&] { return client->HasPrefix("LoadError:"); }));
    EXPECT_FALSE(client->HasPrefix("LoadError:-3:"));
    EXPECT_TRUE(client->HasPrefix("LoadError:-102:" + url) ||
                client->HasPrefix("LoadError:-104:" + url))
        << client->log.back();
    RunFor(300);
    EXPECT_FALSE(client->HasPrefix("LoadEnd:"));
    CloseAll();
  }
}

// A host trusted only through the bundle serves frames, scripts and POST requests from the first
// request, in every storage context, and no load is made twice.
TEST_F(BrowserTest, BundleTrustCoversEveryLoadFromTheFirstRequest) {
  ASSERT_NE(trusted_tls_server_, nullptr) << "could not make test certificates with openssl";
  LoopbackServer& tls = *trusted_tls_server_;
  const std::string host = tls.Url("");
  // The embedding page has another origin than the TLS host, so without this header its fetch
  // would be rejected and it would send "failed". A POST with a plain string body needs no
  // preflight request, so the header alone is enough.
  const std::string cors = "Access-Control-Allow-Origin: *";
  tls.Serve("/all/frame", Response::Html(Page("", "<script>kelvoSend('frame-loaded');</script>")));
  tls.Serve("/all/script.js", Response::Of("text/javascript", "kelvoSend('script-ran');", {cors}));
  tls.Serve("/all/post", Response::Of("text/plain", "posted", {cors}));
  // Once the frame is in, a script and a POST to the same host.
  const std::string more =
      "<script>function more() {"
      "  var s = document.createElement('script'); s.src = '" +
      host +
      "/all/script.js'; document.head.appendChild(s);"
      "  fetch('" +
      host +
      "/all/post', {method: 'POST', body: 'x'}).then(function(r) { return r.text(); })"
      "    .then(function(t) { kelvoSend('post', t); }, function() { kelvoSend('post', 'failed'); "
      "});"
      "}</script>";
  server_->Serve(
      "/all/embedder",
      Response::Html(Page(more, "<iframe src='" + host + "/all/frame' onload='more()'></iframe>")));
  tls.Serve("/all/page", Response::Html(Page(more,
                                             "<iframe src='/all/frame' "
                                             "onload='more()'></iframe>")));
  // The process id in the name keeps test processes that run at the same time out of each other's
  // folders.
  const auto base = std::filesystem::temp_directory_path() /
                    ("kelvo-engine-tls-contexts-" + std::to_string(getpid()));
  std::filesystem::create_directories(base / "one");
  std::filesystem::create_directories(base / "two");

  // A plain page embedding the host, then a page of the host itself in a context of its own.
  auto embedder = Open(server_->Url("/all/embedder"), (base / "one").string());
  auto page = Open(tls.Url("/all/page"), (base / "two").string());
  for (auto* client : {embedder.get(), page.get()}) {
    SCOPED_TRACE(client == page.get() ? "page of the host" : "embedding page");
    // The page sends "post" whether the fetch succeeds or fails, so a failure ends the wait too
    // and then shows in the text compared below.
    ASSERT_TRUE(WaitFor([&] { return client->FindMessage("post") != nullptr; }));
    EXPECT_NE(client->FindMessage("frame-loaded"), nullptr);
    EXPECT_EQ(client->FindMessage("post")->GetArgumentList()->GetString(0).ToString(), "posted");
    // The script and the fetch start together and may finish in either order, so the script has a
    // wait of its own.
    ASSERT_TRUE(WaitFor([&] { return client->FindMessage("script-ran") != nullptr; }, 5000));
    EXPECT_FALSE(client->HasPrefix("LoadError:"));
  }
  auto requests = tls.RequestsWithMethod();
  // The embedding page comes from the plain server, so just one browser asks for this path; a load
  // repeated after a first certificate failure would make it 2.
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "GET /all/page"), 1);
  // One POST from each of the two browsers. A repeated one would raise the count, and one repeated
  // as GET would show in the next check.
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "POST /all/post"), 2);
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "GET /all/post"), 0);
  // The browsers must be closed before their storage folders are removed beneath them.
  CloseAll();
  std::error_code ignored;
  std::filesystem::remove_all(base, ignored);
}

TEST_F(BrowserTest, TlsTrustsTheBundleAndFailsUnknownIssuers) {
  ASSERT_NE(trusted_tls_server_, nullptr) << "could not make test certificates with openssl";
  // Both servers offer the same page, so the issuer of the certificate is what sets the two loads
  // apart.
  for (LoopbackServer* s : {trusted_tls_server_, untrusted_tls_server_}) {
    s->Serve("/tls", Response::Html(Page("<title>secure</title>", "")));
  }
  auto trusted = Open(trusted_tls_server_->Url("/tls"));
  // Waits for either outcome, so a refused certificate fails the check below with its error line
  // instead of running into the time-out.
  ASSERT_TRUE(
      WaitFor([&] { return trusted->HasPrefix("LoadEnd:") || trusted->HasPrefix("LoadError:"); }));
  EXPECT_TRUE(trusted->Has("LoadEnd:200")) << trusted->log.back();

  auto stranger = Open(untrusted_tls_server_->Url("/tls"));
  ASSERT_TRUE(WaitFor(
      [&] { return stranger->HasPrefix("LoadEnd:") || stranger->HasPrefix("LoadError:"); }));
  // Has compares the whole line, so both the code and the url must match.
  EXPECT_TRUE(stranger->Has("LoadError:-202:" + untrusted_tls_server_->Url("/tls")))
      << stranger->log.back();
  EXPECT_FALSE(stranger->HasPrefix("LoadEnd:"));
}

TEST_F(BrowserTest, CancelledLoadReportsAborted) {
  server_->Serve("/b/hang", Response::Hanging());
  auto client = Open(server_->Url("/b/hang"));
  // The server must have seen the request first, so that StopLoad meets a load in progress and not
  // one that has yet to begin.
  ASSERT_TRUE(WaitFor([&] {
    auto r = server_->Requests();
    return std::find(r.begin(), r.end(), "/b/hang") != r.end();
  }));
  client->browser->StopLoad();
  ASSERT_TRUE(WaitFor([&] { return client->HasPrefix("LoadError:"); }));
  EXPECT_TRUE(client->HasPrefix("LoadError:-3:")) << client->log.back();
}

TEST_F(BrowserTest, PopupsAreReportedAndNeverOpenAWindow) {
  // Two ways to a new window: a call from script with a name and a size, and a click on a link
  // with target=_blank. Both must reach OnBeforePopup.
  server_->Serve("/b/popup", Response::Html(Page("", R"(
      <a id='l' href='/b/by-link' target='_blank'>x</a>
      <script>
        window.open('/b/by-script', 'name', 'width=200');
        document.getElementById('l').click();
      </script>)")));
  auto client = Open(server_->Url("/b/popup"));
  ASSERT_TRUE(WaitFor([&] {
    return client->Has("Popup:" + server_->Url("/b/by-script")) &&
           client->Has("Popup:" + server_->Url("/b/by-link"));
  }));
  // Gives a popup that was wrongly let through the time to create its browser or request its page.
  RunFor(300);
  // The one creation is that of the browser made by Open.
  EXPECT_EQ(Count(*client, "AfterCreated"), 1);
  auto r = server_->Requests();
  EXPECT_EQ(std::count(r.begin(), r.end(), "/b/by-script"), 0);
}

TEST_F(BrowserTest, DownloadsAreReportedAndNothingIsSaved) {
  const std::string payload(4096, 'z');
  // The attachment header turns the navigation into a download and supplies the name that the
  // "Download:" line must end with.
  server_->Serve("/b/file.bin",
                 Response::Of("application/octet-stream", payload,
                              {"Content-Disposition: attachment; filename=\"game.bin\""}));
  server_->Serve("/b/dl",
                 Response::Html(Page("", "<script>location.href='/b/file.bin';</script>")));
  auto client = Open(server_->Url("/b/dl"));
  ASSERT_TRUE(WaitFor([&] { return client->HasPrefix("Download:"); }));
  EXPECT_TRUE(client->Has("Download:" + server_->Url("/b/file.bin") + ":game.bin"))
      << client->log.back();
  // A download that went on regardless would need a moment to write its file.
  RunFor(500);
  // GLib returns null when no download folder is configured; the entry is then empty and the loop
  // skips it. The home folder is looked at in either case.
  const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  const std::vector<std::string> folders = {g_get_home_dir(), downloads ? downloads : ""};
  for (const std::string& dir : folders) {
    if (!dir.empty()) {
      EXPECT_FALSE(std::filesystem::exists(dir + "/game.bin")) << dir;
    }
  }
}

TEST_F(BrowserTest, CloseRunsDoCloseThenOnBeforeClose) {
  // The page asks to stay in both rounds. Even without force the close must go through, as the
  // wait for "BeforeClose" demands.
  for (bool force : {false, true}) {
    server_->Serve("/b/close", Response::Html(Page("",
                                                   "<script>window.onbeforeunload = function(e) {"
                                                   " e.returnValue = 'stay?'; return 'stay?'; };"
                                                   "kelvoSend('ready');</script>")));
    auto client = Open(server_->Url("/b/close"));
    // "ready" is sent after the beforeunload handler is set, so the close below is certain to meet
    // that handler.
    ASSERT_TRUE(WaitFor([&] { return client->FindMessage("ready") != nullptr; }));
    client->in_client_call = true;
    client->browser->GetHost()->CloseBrowser(force);
    client->in_client_call = false;
    // The main loop has not run since the call returned, so a DoClose in the log could only have
    // come from inside it.
    EXPECT_FALSE(client->Has("DoClose")) << "DoClose came inside CloseBrowser";
    ASSERT_TRUE(WaitFor([&] { return client->Has("BeforeClose"); })) << "force=" << force;
    EXPECT_LT(client->IndexOf("DoClose"), client->IndexOf("BeforeClose"));
    // IndexOf gives -1 for a missing line, which would pass the order check above, so the presence
    // of DoClose is checked by itself.
    EXPECT_GE(client->IndexOf("DoClose"), 0);
    EXPECT_EQ(client->browser->GetHost()->GetWindowHandle(), nullptr);
    // A second close of a closed browser does nothing.
    client->browser->GetHost()->CloseBrowser(true);
    RunFor(100);
    EXPECT_EQ(Count(*client, "BeforeClose"), 1);
  }
}

TEST_F(BrowserTest, EachStorageFolderKeepsItsOwnCookies) {
  const auto base =
      std::filesystem::temp_directory_path() / ("kelvo-engine-cookies-" + std::to_string(getpid()));
  std::filesystem::create_directories(base / "a");
  std::filesystem::create_directories(base / "b");
  server_->Serve("/b/set", Response::Html(Page("", "<script>kelvoSend('set');</script>"),
                                          {"Set-Cookie: account=one; Max-Age=3600; Path=/"}));
  server_->Serve("/b/show", Response::Html(Page(
                                "", "<script>kelvoSend('cookie', document.cookie);</script>")));

  auto setter = Open(server_->Url("/b/set"), (base / "a").string());
  ASSERT_TRUE(WaitFor([&] { return setter->FindMessage("set") != nullptr; }));
  // The setter stays open: opening another folder does not move it.
  auto other = Open(server_->Url("/b/show"), (base / "b").string());
  auto same = Open(server_->Url("/b/show"), (base / "a").string());
  ASSERT_TRUE(WaitFor([&] { return other->FindMessage("cookie") && same->FindMessage("cookie"); }));
  EXPECT_EQ(other->FindMessage("cookie")->GetArgumentList()->GetString(0).ToString(), "");
  EXPECT_EQ(same->FindMessage("cookie")->GetArgumentList()->GetString(0).ToString(), "account=one");
  auto manager = CefCookieManager::GetGlobalManager(nullptr);
  EXPECT_EQ(manager->GetBrowserCountForPath((base / "a").string()), 2);

  // A folder in use loses only its caches: a browser opened afterwards still sees the login.
  bool cleared = false;
  struct Done : CefCompletionCallback {
    explicit Done(bool* f) : flag(f) {}
    void OnComplete() override { *flag = true; }
    bool* flag;
    IMPLEMENT_REFCOUNTING(Done);
  };
  manager->ClearStoragePath((base / "a").string(), new Done(&cleared));
  // A browser made for the folder before the clear ended waits with its first load, so what it
  // stores is not cleared.
  server_->Serve("/b/fresh", Response::Html(Page("", "<script>kelvoSend('fresh');</script>"),
                                            {"Set-Cookie: fresh=1; Max-Age=3600; Path=/"}));
  auto during = Open(server_->Url("/b/fresh"), (base / "a").string());
  std::size_t requests_when_cleared = 0;
  ASSERT_TRUE(WaitFor([&] {
    if (cleared && !requests_when_cleared)
      requests_when_cleared = server_->Requests().size() + 1;
    return cleared;
  }));
  ASSERT_TRUE(WaitFor([&] { return during->FindMessage("fresh") != nullptr; }));
  auto requests = server_->Requests();
  EXPECT_EQ(std::find(requests.begin(), requests.begin() + (requests_when_cleared - 1), "/b/fresh"),
            requests.begin() + (requests_when_cleared - 1))
      << "the new browser loaded before the clear ended";
  auto after = Open(server_->Url("/b/show"), (base / "a").string());
  ASSERT_TRUE(WaitFor([&] { return after->FindMessage("cookie") != nullptr; }));
  EXPECT_EQ(after->FindMessage("cookie")->GetArgumentList()->GetString(0).ToString(),
            "account=one; fresh=1");
  CloseAll();
  std::error_code ignored;  // the network process may still be closing its files there
  std::filesystem::remove_all(base, ignored);
}

TEST_F(BrowserTest, AFolderMarkedForDeletionGoesWithItsLastBrowserAndStaysGone) {
  const auto base =
      std::filesystem::temp_directory_path() / ("kelvo-engine-delete-" + std::to_string(getpid()));
  const std::string marked = (base / "marked").string();
  const std::string taken_again = (base / "taken-again").string();
  server_->Serve("/b/store", Response::Html(Page("",
                                                 "<script>localStorage.setItem('login', 'one');"
                                                 "kelvoSend('stored');</script>"),
                                            {"Set-Cookie: account=one; Max-Age=3600; Path=/"}));
  auto manager = CefCookieManager::GetGlobalManager(nullptr);
  const auto close = [&](RecordingClient& client) {
    client.browser->GetHost()->CloseBrowser(true);
    ASSERT_TRUE(WaitFor([&] { return client.Has("BeforeClose"); }));
  };

  auto user = Open(server_->Url("/b/store"), marked);
  auto other = Open(server_->Url("/b/store"), taken_again);
  ASSERT_TRUE(WaitFor([&] { return user->FindMessage("stored") && other->FindMessage("stored"); }));
  manager->DeleteStoragePath(marked);
  manager->DeleteStoragePath(taken_again);
  // A browser made for a marked folder keeps it.
  auto joined = Open(server_->Url("/b/store"), taken_again);
  ASSERT_TRUE(WaitFor([&] { return joined->FindMessage("stored") != nullptr; }));
  RunFor(500);
  EXPECT_TRUE(std::filesystem::exists(marked)) << "deleted while its browser lives";

  close(*user);
  close(*other);
  close(*joined);
  EXPECT_TRUE(WaitFor([&] { return !std::filesystem::exists(marked); }, 10000));
  // The network process shuts its session down after the context went, and must find nothing of
  // the folder's storage left to write back.
  RunFor(2000);
  EXPECT_FALSE(std::filesystem::exists(marked)) << "written again after it was deleted";
  EXPECT_TRUE(std::filesystem::exists(taken_again + "/cookies.sqlite"));

  // Nobody uses it: it goes at once.
  manager->DeleteStoragePath(taken_again);
  EXPECT_FALSE(std::filesystem::exists(taken_again));
  std::error_code ignored;
  std::filesystem::remove_all(base, ignored);
}

// Hands a key press and its release straight to the widget, past the display server, so the result
// does not depend on which window has the keyboard. The widget must be realized, as the events
// need its window.
void SendKey(GtkWidget* view, guint keyval, guint state) {
  GdkDisplay* display = gtk_widget_get_display(view);
  GdkSeat* seat = gdk_display_get_default_seat(display);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    // gdk_event_free releases the event's window, so the event needs a reference of its own;
    // without it the widget's window would lose one on each pass.
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(view)));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    event->key.state = state;
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    // Takes the first key that produces `keyval` in the current keymap. When there is none, the
    // code stays 0, as gdk_event_new left it. The array belongs to the caller and is freed below.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &n) &&
        n > 0) {
      event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    }
    g_free(keys);
    // An event made by hand carries no device, while code that handles real input may ask for one.
    gdk_event_set_device(event, gdk_seat_get_keyboard(seat));
    gtk_widget_event(view, event);
    gdk_event_free(event);
  }
}

TEST_F(BrowserTest, F12OpensTheInspectorAndKeysReachThePage) {
  server_->Serve("/b/keys", Response::Html(Page("", R"(<script>
      document.addEventListener('keydown', function(e) { kelvoSend('keydown', e.key); });
      kelvoSend('ready');</script>)")));
  auto client = Open(server_->Url("/b/keys"));
  ASSERT_TRUE(WaitFor([&] { return client->FindMessage("ready") != nullptr; }));
  GtkWidget* view = ViewOf(client->browser);
  ASSERT_NE(view, nullptr);
  // Before it is realized the view has no GdkWindow, and SendKey puts that window into its events.
  ASSERT_TRUE(WaitFor([&] { return gtk_widget_get_realized(view); }));
  gtk_widget_grab_focus(view);

  // With Caps Lock on, F12 is not the inspector key.
  SendKey(view, GDK_KEY_F12, GDK_LOCK_MASK);
  // Nothing has run the main loop since SendKey, so the key must have reached OnPreKeyEvent during
  // the call itself.
  ASSERT_FALSE(client->keys.empty());
  EXPECT_EQ(client->keys.back().native_key_code, 0x7B);
  // The modifiers are exactly Caps Lock and so not 0, which is why OnPreKeyEvent leaves the
  // inspector closed.
  EXPECT_EQ(client->keys.back().modifiers, static_cast<std::uint32_t>(EVENTFLAG_CAPS_LOCK_ON));
  EXPECT_FALSE(client->browser->GetHost()->HasDevTools());

  // The same key with no modifier meets both conditions in OnPreKeyEvent, which opens the
  // inspector before SendKey returns.
  SendKey(view, GDK_KEY_F12, 0);
  EXPECT_TRUE(client->browser->GetHost()->HasDevTools());

  SendKey(view, GDK_KEY_a, GDK_CONTROL_MASK);
  // The key code names the key, not the character: a lowercase `a` with Control still gives 'A'.
  EXPECT_EQ(client->keys.back().windows_key_code, 'A');
  EXPECT_EQ(client->keys.back().modifiers, static_cast<std::uint32_t>(EVENTFLAG_CONTROL_DOWN));
  SendKey(view, GDK_KEY_b, 0);
  // Keys go on to the page (OnPreKeyEvent answered false).
  ASSERT_TRUE(WaitFor(
      [&] {
        // Goes through all messages, because FindMessage returns the oldest "keydown", which may
        // belong to one of the keys sent before `b`.
        for (auto& m : client->messages) {
          if (m->GetName().ToString() == "keydown" &&
              m->GetArgumentList()->GetString(0).ToString() == "b")
            return true;
        }
        return false;
      },
      10000));
  client->browser->GetHost()->CloseDevTools();
}

// GTK shows its menus in toplevel windows of the popup type, so a menu that opened would raise
// this number. Hidden ones are left out, since GTK may keep them around.
int VisiblePopupWindows() {
  int n = 0;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* l = toplevels; l; l = l->next) {
    GtkWindow* w = GTK_WINDOW(l->data);
    if (gtk_window_get_window_type(w) == GTK_WINDOW_POPUP && gtk_widget_get_visible(GTK_WIDGET(w)))
      ++n;
  }
  // The list is the caller's to free, but the windows in it are not, so only the list goes.
  g_list_free(toplevels);
  return n;
}

TEST_F(BrowserTest, RightClickShowsNoMenu) {
  server_->Serve("/b/menu",
                 Response::Html(Page("", R"(<div style='width:500px;height:400px'>area</div>
      <script>document.addEventListener('contextmenu', function() { kelvoSend('contextmenu'); });
      kelvoSend('ready');</script>)")));
  auto client = Open(server_->Url("/b/menu"));
  ASSERT_TRUE(WaitFor([&] { return client->FindMessage("ready") != nullptr; }));
  GtkWidget* view = ViewOf(client->browser);
  ASSERT_TRUE(WaitFor([&] { return gtk_widget_get_realized(view); }));
  // The count is compared with its value before the click, so a popup that was already visible
  // does not disturb the result.
  const int popups_before = VisiblePopupWindows();
  GdkDisplay* display = gtk_widget_get_display(view);
  // A press and release of button 3 at 50,50, which lies inside the 500 by 400 area of the page.
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(view)));
    event->button.send_event = TRUE;
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = 50;
    event->button.y = 50;
    event->button.button = 3;
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(display)));
    gtk_widget_event(view, event);
    gdk_event_free(event);
  }
  ASSERT_TRUE(WaitFor([&] { return client->Has("ContextMenu"); }, 10000));
  // The callback comes before a menu could appear, so the loop runs on before the windows are
  // counted again.
  RunFor(200);
  EXPECT_EQ(VisiblePopupWindows(), popups_before);
}

TEST_F(BrowserTest, ProcessMuteReachesEveryBrowserIncludingLaterOnes) {
  server_->Serve("/b/mute", Response::Html(Page("", "")));
  auto first = Open(server_->Url("/b/mute"));
  EXPECT_FALSE(first->browser->GetHost()->IsAudioMuted());
  // Mute is set for the process, not for a browser, and must reach the browser that is already
  // open.
  kelvo::win::ProcessAudioSession::SetMute(true);
  EXPECT_TRUE(first->browser->GetHost()->IsAudioMuted());
  // Opened while the mute is on, so it has to pick up the current state at its creation.
  auto second = Open(server_->Url("/b/mute"));
  EXPECT_TRUE(second->browser->GetHost()->IsAudioMuted());
  // Also leaves the process unmuted for the tests that follow.
  kelvo::win::ProcessAudioSession::SetMute(false);
  EXPECT_FALSE(first->browser->GetHost()->IsAudioMuted());
  EXPECT_FALSE(second->browser->GetHost()->IsAudioMuted());
}

// A browser muted on its own stays silent through the process mute and its end; the others follow
// the process mute alone.
TEST_F(BrowserTest, ABrowsersOwnMuteOutlastsTheProcessMute) {
  server_->Serve("/b/own-mute", Response::Html(Page("", "")));
  auto own = Open(server_->Url("/b/own-mute"));
  auto other = Open(server_->Url("/b/own-mute"));
  own->browser->GetHost()->SetAudioMuted(true);
  EXPECT_TRUE(own->browser->GetHost()->IsAudioMuted());
  EXPECT_FALSE(other->browser->GetHost()->IsAudioMuted());
  kelvo::win::ProcessAudioSession::SetMute(true);
  EXPECT_TRUE(other->browser->GetHost()->IsAudioMuted());
  own->browser->GetHost()->SetAudioMuted(false);
  EXPECT_TRUE(own->browser->GetHost()->IsAudioMuted()) << "the process mute must win";
  own->browser->GetHost()->SetAudioMuted(true);
  kelvo::win::ProcessAudioSession::SetMute(false);
  EXPECT_TRUE(own->browser->GetHost()->IsAudioMuted()) << "process unmute gave sound back";
  EXPECT_FALSE(other->browser->GetHost()->IsAudioMuted());
  own->browser->GetHost()->SetAudioMuted(false);
  EXPECT_FALSE(own->browser->GetHost()->IsAudioMuted());
}

// A window of the test's own that offers one file as text/uri-list when dragged with button 1.
class FileDragSource {
 public:
  explicit FileDragSource(const std::filesystem::path& file)
      : uri_(g_filename_to_uri(file.c_str(), nullptr, nullptr)),
        window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)) {
    // Beside the browsers' parent window (which covers 0,0 - 800,600).
    gtk_window_move(GTK_WINDOW(window_), 1000, 100);
    gtk_window_set_default_size(GTK_WINDOW(window_), 100, 100);
    box_ = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window_), box_);
    GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
    // Offers copy as well as link, so the receiving side can choose either action.
    gtk_drag_source_set(box_, GDK_BUTTON1_MASK, &target, 1,
                        static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_LINK));
    // The handler gets the uri_ pointer itself, not a copy, so the string must live as long as the
    // box can send this signal.
    g_signal_connect(box_, "drag-data-get", G_CALLBACK(GiveUri), uri_);
    gtk_widget_show_all(window_);
  }
  ~FileDragSource() {
    // The window goes first and takes the box with it; after that no handler can read the string
    // freed next.
    gtk_widget_destroy(window_);
    g_free(uri_);
  }
  // A copy would destroy the same window and free the same string a second time.
  FileDragSource(const FileDragSource&) = delete;
  FileDragSource& operator=(const FileDragSource&) = delete;

  GtkWidget* widget() const { return box_; }

 private:
  static void GiveUri(GtkWidget*,
                      GdkDragContext*,
                      GtkSelectionData* data,
                      guint,
                      guint,
                      gpointer uri) {
    // GTK expects the list of URIs to end with a null entry.
    gchar* uris[] = {static_cast<gchar*>(uri), nullptr};
    gtk_selection_data_set_uris(data, uris);
  }

  // Owned by this object and freed with g_free, as g_filename_to_uri requires.
  gchar* uri_;
  GtkWidget* window_;
  // A child of window_, destroyed together with it.
  GtkWidget* box_ = nullptr;
};

// Drags with the real pointer (xdotool, as a user would) from the middle of `from` onto `to`
// and lets go there; the main loop runs meanwhile, as it serves both ends of the drag.
bool DragWithPointer(GtkWidget* from, GtkWidget* to) {
  int sx = 0, sy = 0, tx = 0, ty = 0;
  // Gives the window's corner in screen coordinates, which xdotool works with; half the widget's
  // size is then added to reach its middle.
  gdk_window_get_origin(gtk_widget_get_window(from), &sx, &sy);
  gdk_window_get_origin(gtk_widget_get_window(to), &tx, &ty);
  sx += gtk_widget_get_allocated_width(from) / 2;
  sy += gtk_widget_get_allocated_height(from) / 2;
  tx += gtk_widget_get_allocated_width(to) / 2;
  ty += gtk_widget_get_allocated_height(to) / 2;
  // The pauses around the press give the main loop time to handle each event before the next one
  // comes.
  std::vector<std::string> args = {"xdotool", "mousemove", std::to_string(sx), std::to_string(sy),
                                   "sleep",   "0.2",       "mousedown",        "1",
                                   "sleep",   "0.2"};
  constexpr int kSteps = 10;
  // Moves in ten steps, so that the source sees a drag and not a single jump. With the source at
  // 1050,150 and the target at 400,300, step 1 goes to 985,165 and step 10 lands exactly on the
  // target. Multiplying before dividing keeps the integer rounding below one pixel.
  for (int step = 1; step <= kSteps; ++step) {
    args.insert(args.end(), {"mousemove", std::to_string(sx + (tx - sx) * step / kSteps),
                             std::to_string(sy + (ty - sy) * step / kSteps), "sleep", "0.1"});
  }
  // One more small move over the target and a rest before letting go, so that the target has
  // motion to answer before the drop arrives.
  args.insert(args.end(), {"mousemove", std::to_string(tx + 5), std::to_string(ty + 5), "sleep",
                           "0.3", "mouseup", "1"});
  return kelvo::test::RunProgram(std::move(args));
}

TEST_F(BrowserTest, FileDragReachesThePageOnlyWhenTheClientAllowsIt) {
  // The page takes every drop itself, so an allowed drop shows as a "drop" message and a refused
  // one as nothing; a navigation to the file would show as "pagehide" and a file: load.
  server_->Serve("/b/drop", Response::Html(Page("", R"(<div style='position:fixed;inset:0'></div>
      <script>
      for (const type of ['dragenter', 'dragover', 'drop'])
        document.addEventListener(type, function(e) { e.preventDefault(); kelvoSend(type); });
      window.addEventListener('pagehide', function() { kelvoSend('pagehide'); });
      kelvoSend('ready');</script>)")));
  const auto file = std::filesystem::temp_directory_path() /
                    ("kelvo-engine-drop-" + std::to_string(getpid()) + ".txt");
  ASSERT_TRUE(g_file_set_contents(file.c_str(), "dropped", -1, nullptr));
  FileDragSource source(file);
  // The pointer can only grab the box once its window is on the screen.
  ASSERT_TRUE(WaitFor([&] { return gtk_widget_get_mapped(source.widget()); }, 5000));

  for (const bool refuse : {true, false}) {
    SCOPED_TRACE(refuse ? "client refuses" : "client allows");
    auto client = Open(server_->Url("/b/drop"));
    // The client reads this flag when OnDragEnter comes, so it has to be set before the drag but
    // not before the browser exists.
    client->refuse_drag = refuse;
    ASSERT_TRUE(WaitFor([&] { return client->FindMessage("ready") != nullptr; }));
    const std::string page_url = client->browser->GetMainFrame()->GetURL().ToString();
    RunFor(300);

    ASSERT_TRUE(DragWithPointer(source.widget(), ViewOf(client->browser)));
    // Only an allowed drop gives something to wait for; the fixed run that follows gives a refused
    // one the time to show up wrongly.
    if (!refuse) {
      EXPECT_TRUE(WaitFor([&] { return client->FindMessage("drop") != nullptr; }, 5000));
    }
    RunFor(1000);

    EXPECT_EQ(Count(*client, "DragEnter"), 1) << "one question per drag";
    // Compares two truth values: a refused drag must leave no message, and an allowed one must
    // leave one.
    EXPECT_EQ(client->FindMessage("dragenter") != nullptr, !refuse);
    EXPECT_EQ(client->FindMessage("drop") != nullptr, !refuse);
    EXPECT_EQ(client->FindMessage("pagehide"), nullptr);
    EXPECT_FALSE(client->HasPrefix("LoadStart:file:"));
    EXPECT_EQ(client->browser->GetMainFrame()->GetURL().ToString(), page_url);
    // Each browser fills the same area of the parent window, so the first must be gone before the
    // next round drags onto that spot.
    CloseAll();
  }
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace kelvo::engine::test
