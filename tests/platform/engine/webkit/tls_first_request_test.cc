// Hosts trusted only through the CA bundle, met first by a script, a POST or a frame of a page of
// another host: each load passes from its first request and goes out once, as sent, while a host
// whose issuer nobody knows still fails. A program of its own, so no earlier test has met any of
// these hosts, with WebKit's sandbox on as in the client.
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "tests/platform/engine/webkit/engine_fixture.h"
#include "tools/demo-site/demo_pki.h"

namespace kelvo::engine::test {
namespace {

// On a second loopback address, so that these hosts differ from the page's by name too.
constexpr char kHostIp[] = "127.0.0.2";

std::unique_ptr<LoopbackServer> TlsServerFor(const kelvo::demo::CertificateAuthority& ca) {
  const kelvo::demo::ServerIdentity identity = ca.IssueServerIdentity(kHostIp, 2);
  GTlsCertificate* certificate = g_tls_certificate_new_from_pem(
      (identity.certificate_pem + identity.key_pem).c_str(), -1, nullptr);
  if (!certificate)
    return nullptr;
  auto server = std::make_unique<LoopbackServer>(certificate, kHostIp);
  g_object_unref(certificate);
  return server;
}

int CountOf(const std::vector<std::string>& requests, const std::string& request) {
  return static_cast<int>(std::count(requests.begin(), requests.end(), request));
}

class TlsFirstRequestTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // One server per kind of first request, each with a certificate of its own, so that no
    // acceptance of one covers another.
    const auto ca = kelvo::demo::CertificateAuthority::Create("Kelvo engine test CA", 2);
    const auto stranger = kelvo::demo::CertificateAuthority::Create("Nobody's CA", 2);
    bundle_dir_ = g_dir_make_tmp("kelvo-engine-first-XXXXXX", nullptr);
    const std::string bundle = std::string(bundle_dir_) + "/curl-ca-bundle.crt";
    std::ofstream(bundle) << ca.CertificatePem();
    page_server_ = new LoopbackServer();
    script_host_ = TlsServerFor(ca).release();
    post_host_ = TlsServerFor(ca).release();
    frame_host_ = TlsServerFor(ca).release();
    stranger_host_ = TlsServerFor(stranger).release();
    repeat_host_ = TlsServerFor(ca).release();

    CefSettings settings;
    settings.multi_threaded_message_loop = 1;
    settings.web_extension_directory = KELVO_TEST_WEBEXT_DIR;
    settings.ca_bundle_path = bundle;
    ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
    parent_ = MakeParentWindow();
    ASSERT_NE(parent_, nullptr);
  }

  // `folder`: the storage the browser takes; "" keeps the one in use.
  CefRefPtr<RecordingClient> Open(const std::string& url, const std::string& folder = "") {
    CefRefPtr<RecordingClient> client = new RecordingClient();
    if (!folder.empty())
      CefCookieManager::GetGlobalManager(nullptr)->SetStoragePath(folder, false, nullptr);
    CefWindowInfo info;
    info.SetAsChild(parent_, RECT{0, 0, 800, 600});
    EXPECT_TRUE(ZurErudavuHost::CreateBrowser(info, client, url, CefBrowserSettings(), nullptr));
    EXPECT_TRUE(WaitFor([&] { return client->browser != nullptr; }));
    return client;
  }

  static void Close(RecordingClient& client) {
    if (!client.browser)
      return;
    client.browser->GetHost()->CloseBrowser(true);
    WaitFor([&] { return client.Has("BeforeClose"); }, 5000);
  }

  static gchar* bundle_dir_;
  static LoopbackServer* page_server_;
  static LoopbackServer* script_host_;
  static LoopbackServer* post_host_;
  static LoopbackServer* frame_host_;
  static LoopbackServer* stranger_host_;
  static LoopbackServer* repeat_host_;
  static HWND parent_;
};

gchar* TlsFirstRequestTest::bundle_dir_ = nullptr;
LoopbackServer* TlsFirstRequestTest::page_server_ = nullptr;
LoopbackServer* TlsFirstRequestTest::script_host_ = nullptr;
LoopbackServer* TlsFirstRequestTest::post_host_ = nullptr;
LoopbackServer* TlsFirstRequestTest::frame_host_ = nullptr;
LoopbackServer* TlsFirstRequestTest::stranger_host_ = nullptr;
LoopbackServer* TlsFirstRequestTest::repeat_host_ = nullptr;
HWND TlsFirstRequestTest::parent_ = nullptr;

// A script, a POST and a frame, each the first request to its host. The page's own script in the
// head runs before anything else of the page loads, so the script is the very first request of
// the page to any of these hosts.
std::string PageReaching(const std::string& script_url,
                         const std::string& post_url,
                         const std::string& frame_url) {
  return "<!DOCTYPE html><html><head><meta charset='utf-8'>"
         "<script src='" +
         script_url +
         "' onerror=\"kelvoSend('script-failed')\"></script>"
         "<script>fetch('" +
         post_url +
         "', {method: 'POST', body: 'score=7'})"
         "  .then(function(r) { return r.text(); })"
         "  .then(function(t) { kelvoSend('post', t); }, function() { kelvoSend('post', 'failed'); "
         "});"
         "</script></head><body><iframe src='" +
         frame_url + "'></iframe></body></html>";
}

TEST_F(TlsFirstRequestTest, BundleHostsPassFromTheFirstRequestAndUnknownIssuersFail) {
  ASSERT_NE(script_host_, nullptr);
  const std::string cors = "Access-Control-Allow-Origin: *";
  for (LoopbackServer* host : {script_host_, stranger_host_}) {
    host->Serve("/script.js", Response::Of("text/javascript", "kelvoSend('script-ran');", {cors}));
    host->Serve("/post", Response::Of("text/plain", "posted", {cors}));
    host->Serve("/frame", Response::Html("<script>kelvoSend('frame-loaded');</script>"));
  }
  post_host_->Serve("/post", Response::Of("text/plain", "posted", {cors}));
  frame_host_->Serve("/frame", Response::Html("<script>kelvoSend('frame-loaded');</script>"));

  const struct {
    const char* name;
    LoopbackServer* script;
    LoopbackServer* post;
    LoopbackServer* frame;
    bool trusted;
  } kCases[] = {
      {"hosts the bundle vouches for", script_host_, post_host_, frame_host_, true},
      {"a host nobody vouches for", stranger_host_, stranger_host_, stranger_host_, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string("/page-") + (c.trusted ? "bundle" : "stranger");
    page_server_->Serve(
        path, Response::Html(PageReaching(c.script->Url("/script.js"), c.post->Url("/post"),
                                          c.frame->Url("/frame"))));
    auto client = Open(page_server_->Url(path));
    ASSERT_TRUE(WaitFor([&] {
      return client->FindMessage("post") &&
             (client->FindMessage("script-ran") || client->FindMessage("script-failed")) &&
             (client->FindMessage("frame-loaded") || !c.trusted);
    }));
    if (!c.trusted)
      RunFor(500);  // time for a frame that should not load
    EXPECT_EQ(client->FindMessage("post")->GetArgumentList()->GetString(0).ToString(),
              c.trusted ? "posted" : "failed");
    EXPECT_EQ(client->FindMessage("script-ran") != nullptr, c.trusted);
    EXPECT_EQ(client->FindMessage("frame-loaded") != nullptr, c.trusted);
    const auto posts = c.post->RequestsWithMethod();
    // Sent once and as a POST: never again, never turned into a GET.
    EXPECT_EQ(CountOf(posts, "POST /post"), c.trusted ? 1 : 0);
    EXPECT_EQ(CountOf(posts, "GET /post"), 0);
    if (c.trusted) {
      EXPECT_EQ(CountOf(c.script->RequestsWithMethod(), "GET /script.js"), 1);
      EXPECT_EQ(CountOf(c.frame->RequestsWithMethod(), "GET /frame"), 1);
    } else {
      EXPECT_TRUE(c.script->RequestsWithMethod().empty()) << "a request reached the stranger";
    }
    Close(*client);
  }
}

// Once a host was looked at, later web processes, of the same storage or of another (each with a
// network process of its own), may skip the question or get a quick answer; their first request
// to the host, a POST, must still pass, once.
TEST_F(TlsFirstRequestTest, ABundleHostPassesInLaterWebProcessesAndStorages) {
  ASSERT_NE(repeat_host_, nullptr);
  repeat_host_->Serve("/post",
                      Response::Of("text/plain", "posted", {"Access-Control-Allow-Origin: *"}));
  page_server_->Serve("/page-repeat",
                      Response::Html("<script>fetch('" + repeat_host_->Url("/post") +
                                     "', {method: 'POST', body: 'n=1'})"
                                     "  .then(function(r) { return r.text(); })"
                                     "  .then(function(t) { kelvoSend('post', t); },"
                                     "        function() { kelvoSend('post', 'failed'); });"
                                     "</script>"));
  const std::string first = std::string(bundle_dir_) + "/storage-first";
  const std::string second = std::string(bundle_dir_) + "/storage-second";
  const struct {
    const char* name;
    std::string folder;
  } kCases[] = {
      {"the storage that met the host first", first},
      {"another web process of that storage", first},
      {"another storage", second},
  };
  std::vector<CefRefPtr<RecordingClient>> open;  // kept open: their storages stay alive
  int expected_posts = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto client = Open(page_server_->Url("/page-repeat"), c.folder);
    ASSERT_TRUE(WaitFor([&] { return client->FindMessage("post") != nullptr; }));
    EXPECT_EQ(client->FindMessage("post")->GetArgumentList()->GetString(0).ToString(), "posted");
    EXPECT_EQ(CountOf(repeat_host_->RequestsWithMethod(), "POST /post"), ++expected_posts);
    open.push_back(client);
  }
  for (auto& client : open)
    Close(*client);
}

}  // namespace
}  // namespace kelvo::engine::test
