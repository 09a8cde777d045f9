// Secure WebSockets to game servers: a server whose certificate only the CA bundle vouches for
// opens on the first try, before anything else of the page reached that host, whether the page
// makes the socket itself, through a subclass, in a frame or in a dedicated or shared worker; one
// whose issuer nobody knows is refused and never sees a handshake. A worker's first fetch, and a
// service worker's own, to such a host pass as well. A program of its own, so no earlier test
// met these hosts, with WebKit's sandbox on as in the client.
#include <glib.h>

#include <fstream>
#include <memory>

#include "tests/platform/engine/webkit/engine_fixture.h"
#include "tests/platform/engine/webkit/websocket_echo_server.h"
#include "tools/demo-site/demo_pki.h"

namespace kelvo::engine::test {
namespace {

// Both the address the TLS servers bind to and the identity in their certificates. The two have to
// agree, or a connection would fail the host check even where the issuer is trusted.
constexpr char kHostIp[] = "127.0.0.2";

// Returns a running echo server with a fresh certificate from `ca`, or null when the PEM gives no
// certificate or the server got no port. In the second case the server is destroyed on return,
// which also stops its thread.
std::unique_ptr<WebSocketEchoServer> EchoServerFor(const kelvo::demo::CertificateAuthority& ca) {
  const kelvo::demo::ServerIdentity identity = ca.IssueServerIdentity(kHostIp, 2);
  // Certificate and key go in as one PEM text, so the resulting object carries the private key a
  // server needs. The -1 says the text is null-terminated.
  GTlsCertificate* certificate = g_tls_certificate_new_from_pem(
      (identity.certificate_pem + identity.key_pem).c_str(), -1, nullptr);
  if (!certificate)
    return nullptr;
  auto server = std::make_unique<WebSocketEchoServer>(certificate, kHostIp);
  g_object_unref(certificate);
  // A conditional expression does not move a local by itself, so the std::move is required to get
  // the unique_ptr out.
  return server->listening() ? std::move(server) : nullptr;
}

// The page reports "echo ping" once the server answered, "error" when the socket failed. `how`
// names who makes the socket: the page itself, a subclass of WebSocket, a frame, a dedicated or a
// shared worker (their sockets reach the network process without passing the page).
std::string PageOpening(const std::string& how, const std::string& url) {
  const std::string socket =
      "var s = new " + std::string(how == "subclass" ? "GameSocket" : "WebSocket") + "('" + url +
      "');"
      "s.onopen = function() { s.send('ping'); };"
      "s.onerror = function() { report('error'); };";
  // The outer script comes first because the frame's script reads parent.report as soon as it
  // runs. A srcdoc document shares its parent's origin, which is what permits that access.
  if (how == "frame") {
    // A frame of its own (another document, another WebSocket) makes the socket.
    return "<script>function report(t) { kelvoSend('socket', t); }</script>"
           "<iframe srcdoc=\"<script>var report = parent.report;" +
           socket + "s.onmessage = function(e) { report('echo ' + e.data); };</script>\"></iframe>";
  }
  if (how == "worker" || how == "shared worker") {
    const bool shared = how == "shared worker";
    // A script of an unknown type is not run, so this element merely holds the worker's source as
    // text. The second script turns that text into a blob URL and starts the worker from it. A
    // worker has no kelvoSend here, so results travel by postMessage to the page, which passes
    // them on. In the shared case the whole source sits inside onconnect, since the port to answer
    // on exists only once a page connects; the extra "};" closes that function.
    return "<script id='code' type='text/worker'>" +
           std::string(shared ? "onconnect = function(c) { var port = c.ports[0];"
                                "  function report(t) { port.postMessage(t); }"
                              : "function report(t) { postMessage(t); }") +
           socket + "s.onmessage = function(e) { report('echo ' + e.data); };" +
           (shared ? "};" : "") +
           "</script><script>"
           "var code = URL.createObjectURL("
           "    new Blob([document.getElementById('code').textContent]));" +
           (shared ? "var w = new SharedWorker(code); w.port.onmessage = function(e) {"
                     "  kelvoSend('socket', e.data); }; w.port.start();"
                   : "var w = new Worker(code); w.onmessage = function(e) {"
                     "  kelvoSend('socket', e.data); };") +
           "</script>";
  }
  // Serves "page" and "subclass". GameSocket is declared in both but used only for the latter. The
  // reply also checks that the socket still looks like a genuine WebSocket: a subclass instance
  // passes through instanceof GameSocket, a plain one through its constructor. If the check fails,
  // the text becomes "echo ping (not a WebSocket)" and no longer equals the expected "echo ping".
  return "<script>function report(t) { kelvoSend('socket', t); }"
         "class GameSocket extends WebSocket {}" +
         socket +
         "s.onmessage = function(e) {"
         "  var same = s instanceof WebSocket && WebSocket.OPEN === 1 &&"
         "             (s instanceof GameSocket || s.constructor === WebSocket);"
         "  report('echo ' + e.data + (same ? '' : ' (not a WebSocket)'));"
         "};</script>";
}

// The counterpart of EchoServerFor for plain HTTPS requests. Null means only that no certificate
// could be made; whether the server listens is not checked here.
LoopbackServer* HttpsServerFor(const kelvo::demo::CertificateAuthority& ca) {
  const kelvo::demo::ServerIdentity identity = ca.IssueServerIdentity(kHostIp, 2);
  GTlsCertificate* certificate = g_tls_certificate_new_from_pem(
      (identity.certificate_pem + identity.key_pem).c_str(), -1, nullptr);
  if (!certificate)
    return nullptr;
  auto* server = new LoopbackServer(certificate, kHostIp);
  g_object_unref(certificate);
  return server;
}

// Holds the engine, the servers and the parent window as static state, set up once and shared by
// all tests of the suite. Each TLS host belongs to one case, because a host that was already
// contacted could no longer show what happens on first contact.
class TlsSocketTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto ca = kelvo::demo::CertificateAuthority::Create("Kelvo socket test CA", 2);
    // Made the same way as `ca` but never written to the bundle, so its certificates differ from
    // the accepted ones only in who issued them.
    const auto stranger = kelvo::demo::CertificateAuthority::Create("Nobody's CA", 2);
    bundle_dir_ = g_dir_make_tmp("kelvo-engine-socket-XXXXXX", nullptr);
    const std::string bundle = std::string(bundle_dir_) + "/curl-ca-bundle.crt";
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before CefInitialize receives its path.
    std::ofstream(bundle) << ca.CertificatePem();
    page_server_ = new LoopbackServer();
    // One server per case, each with a certificate of its own, so no acceptance covers another.
    page_host_ = EchoServerFor(ca).release();
    subclass_host_ = EchoServerFor(ca).release();
    frame_host_ = EchoServerFor(ca).release();
    worker_host_ = EchoServerFor(ca).release();
    shared_worker_host_ = EchoServerFor(ca).release();
    worker_fetch_host_ = HttpsServerFor(ca);
    service_worker_host_ = HttpsServerFor(ca);
    service_worker_stranger_host_ = HttpsServerFor(stranger);
    stranger_host_ = EchoServerFor(stranger).release();
    stranger_worker_host_ = EchoServerFor(stranger).release();

    CefSettings settings;
    settings.multi_threaded_message_loop = 1;
    settings.web_extension_directory = KELVO_TEST_WEBEXT_DIR;
    // The one setting that makes `ca` known to the engine; without it the bundle hosts would be as
    // unknown as the stranger's.
    settings.ca_bundle_path = bundle;
    ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
    parent_ = MakeParentWindow();
    ASSERT_NE(parent_, nullptr);
  }

  static gchar* bundle_dir_;
  static LoopbackServer* page_server_;
  static WebSocketEchoServer* page_host_;
  static WebSocketEchoServer* subclass_host_;
  static WebSocketEchoServer* frame_host_;
  static WebSocketEchoServer* worker_host_;
  static WebSocketEchoServer* shared_worker_host_;
  static LoopbackServer* worker_fetch_host_;
  static LoopbackServer* service_worker_host_;
  static LoopbackServer* service_worker_stranger_host_;
  static WebSocketEchoServer* stranger_host_;
  static WebSocketEchoServer* stranger_worker_host_;
  static HWND parent_;
};

gchar* TlsSocketTest::bundle_dir_ = nullptr;
LoopbackServer* TlsSocketTest::page_server_ = nullptr;
WebSocketEchoServer* TlsSocketTest::page_host_ = nullptr;
WebSocketEchoServer* TlsSocketTest::subclass_host_ = nullptr;
WebSocketEchoServer* TlsSocketTest::frame_host_ = nullptr;
WebSocketEchoServer* TlsSocketTest::worker_host_ = nullptr;
WebSocketEchoServer* TlsSocketTest::shared_worker_host_ = nullptr;
LoopbackServer* TlsSocketTest::worker_fetch_host_ = nullptr;
LoopbackServer* TlsSocketTest::service_worker_host_ = nullptr;
LoopbackServer* TlsSocketTest::service_worker_stranger_host_ = nullptr;
WebSocketEchoServer* TlsSocketTest::stranger_host_ = nullptr;
WebSocketEchoServer* TlsSocketTest::stranger_worker_host_ = nullptr;
HWND TlsSocketTest::parent_ = nullptr;

TEST_F(TlsSocketTest, ABundleHostOpensOnFirstContactAndAnUnknownIssuerIsRefused) {
  ASSERT_NE(page_host_, nullptr);
  ASSERT_NE(stranger_host_, nullptr);
  ASSERT_NE(stranger_worker_host_, nullptr);
  // `expected` drives two checks: the text the page reports and, further down, the number of
  // handshakes the host may have seen.
  const struct {
    const char* name;
    const char* how;
    WebSocketEchoServer* host;
    const char* expected;
  } kCases[] = {
      {"the page's own socket", "page", page_host_, "echo ping"},
      {"a subclass of WebSocket", "subclass", subclass_host_, "echo ping"},
      {"a socket of a frame", "frame", frame_host_, "echo ping"},
      {"a socket of a dedicated worker", "worker", worker_host_, "echo ping"},
      {"a socket of a shared worker", "shared worker", shared_worker_host_, "echo ping"},
      {"a host nobody vouches for", "page", stranger_host_, "error"},
      {"a worker's socket to a host nobody vouches for", "worker", stranger_worker_host_, "error"},
  };
  int page = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = "/socket-" + std::to_string(++page);
    // The page has to be in place before the browser is created, as the browser requests it at
    // once. Paths run from /socket-1 to /socket-7, one for each case.
    page_server_->Serve(path, Response::Html(PageOpening(c.how, c.host->Url())));
    CefRefPtr<RecordingClient> client = new RecordingClient();
    CefWindowInfo info;
    info.SetAsChild(parent_, RECT{0, 0, 800, 600});
    ASSERT_TRUE(ZurErudavuHost::CreateBrowser(info, client, page_server_->Url(path),
                                              CefBrowserSettings(), nullptr));
    // Success and failure both send a "socket" message, so a refused connection ends the wait as
    // well instead of running into the timeout.
    ASSERT_TRUE(WaitFor([&] { return client->FindMessage("socket") != nullptr; }, 15000));
    EXPECT_EQ(client->FindMessage("socket")->GetArgumentList()->GetString(0).ToString(),
              c.expected);
    // Exactly one handshake shows that the socket opened without a second attempt. Zero for the
    // stranger's hosts shows that the refusal came during TLS, before any WebSocket request
    // arrived. The server counts before it can echo, so the number is settled once "echo ping" is
    // here.
    EXPECT_EQ(c.host->handshakes(), std::string(c.expected) == "error" ? 0 : 1);
    client->browser->GetHost()->CloseBrowser(true);
    WaitFor([&] { return client->Has("BeforeClose"); }, 5000);
  }
}

// A worker's own request, the first to its host, passes too (workers load through their page).
TEST_F(TlsSocketTest, AWorkersFirstFetchToABundleHostPasses) {
  ASSERT_NE(worker_fetch_host_, nullptr);
  // The worker has the page server's origin, so this is a cross-origin request. Without the header
  // the fetch would be rejected whatever the certificate decision was.
  worker_fetch_host_->Serve(
      "/level", Response::Of("text/plain", "level 1", {"Access-Control-Allow-Origin: *"}));
  // The second handler also receives a rejection of fetch itself, so a refused connection arrives
  // as "failed". The source uses single quotes only, because the page wraps it in a double-quoted
  // string.
  const std::string worker = "fetch('" + worker_fetch_host_->Url("/level") +
                             "').then(function(r) { return r.text(); })"
                             "  .then(function(t) { postMessage(t); },"
                             "        function() { postMessage('failed'); });";
  page_server_->Serve(
      "/worker-fetch",
      Response::Html("<script>var w = new Worker(URL.createObjectURL(new Blob([\"" + worker +
                     "\"])));"
                     "w.onmessage = function(e) { kelvoSend('level', e.data); };"
                     "</script>"));
  CefRefPtr<RecordingClient> client = new RecordingClient();
  CefWindowInfo info;
  info.SetAsChild(parent_, RECT{0, 0, 800, 600});
  ASSERT_TRUE(ZurErudavuHost::CreateBrowser(info, client, page_server_->Url("/worker-fetch"),
                                            CefBrowserSettings(), nullptr));
  ASSERT_TRUE(WaitFor([&] { return client->FindMessage("level") != nullptr; }, 15000));
  EXPECT_EQ(client->FindMessage("level")->GetArgumentList()->GetString(0).ToString(), "level 1");
  client->browser->GetHost()->CloseBrowser(true);
  WaitFor([&] { return client->Has("BeforeClose"); }, 5000);
}

// A service worker's own fetch, to a host none of its pages loaded from, meets the same
// decision: it passes where the bundle vouches for the host and fails where nobody does.
TEST_F(TlsSocketTest, AServiceWorkersOwnFetchMeetsTheSameDecision) {
  ASSERT_NE(service_worker_host_, nullptr);
  ASSERT_NE(service_worker_stranger_host_, nullptr);
  const struct {
    const char* name;
    LoopbackServer* host;
    const char* expected;
  } kCases[] = {
      {"a host the bundle vouches for", service_worker_host_, "level 1"},
      {"a host nobody vouches for", service_worker_stranger_host_, "failed"},
  };
  // The worker learns the URL from the page's message and answers that same page through e.source,
  // so one script serves both cases. Its place under /sw/ sets its default scope, which has to
  // cover /sw/page-1 and /sw/page-2 or `ready` would never resolve there.
  page_server_->Serve("/sw/worker.js",
                      Response::Of("text/javascript",
                                   "self.addEventListener('message', function(e) {"
                                   "  fetch(e.data).then(function(r) { return r.text(); })"
                                   "    .then(function(t) { e.source.postMessage(t); },"
                                   "          function() { e.source.postMessage('failed'); });"
                                   "});",
                                   {}));
  int page = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Both hosts give the same answer with the same header, leaving the certificate's issuer as
    // the only difference between the cases.
    c.host->Serve("/level",
                  Response::Of("text/plain", "level 1", {"Access-Control-Allow-Origin: *"}));
    const std::string path = "/sw/page-" + std::to_string(++page);
    // A failed registration reports "no worker: ..." rather than "failed"; otherwise the
    // stranger's case would pass without any fetch having been made.
    page_server_->Serve(
        path, Response::Html("<script>"
                             "navigator.serviceWorker.onmessage = function(e) {"
                             "  kelvoSend('level', e.data); };"
                             "navigator.serviceWorker.register('/sw/worker.js')"
                             "  .then(function() { return navigator.serviceWorker.ready; })"
                             "  .then(function(r) { r.active.postMessage('" +
                             c.host->Url("/level") +
                             "'); },"
                             "        function(e) { kelvoSend('level', 'no worker: ' + e); });"
                             "</script>"));
    CefRefPtr<RecordingClient> client = new RecordingClient();
    CefWindowInfo info;
    info.SetAsChild(parent_, RECT{0, 0, 800, 600});
    ASSERT_TRUE(ZurErudavuHost::CreateBrowser(info, client, page_server_->Url(path),
                                              CefBrowserSettings(), nullptr));
    ASSERT_TRUE(WaitFor([&] { return client->FindMessage("level") != nullptr; }, 15000));
    EXPECT_EQ(client->FindMessage("level")->GetArgumentList()->GetString(0).ToString(), c.expected);
    client->browser->GetHost()->CloseBrowser(true);
    WaitFor([&] { return client->Has("BeforeClose"); }, 5000);
  }
}

}  // namespace
}  // namespace kelvo::engine::test
