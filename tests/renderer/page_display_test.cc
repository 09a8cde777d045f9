// Real pages through the client's own web-process extension: a trusted portal page with a foreign
// iframe, an about:blank and a data: iframe, served over HTTPS with a CA of the test's own. What
// the page learns comes back as page commands that the client returns to its web process; a client
// handler that records them on the way shows them to the test. The installed version the page
// reads is the one the browser process handed to the web process.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "build_settings.h"
#include "platform/engine/cef_app.h"
#include "platform/engine/cef_cookie.h"
#include "platform/win/windows/winuser.h"
#include "src/browser/cef_client_handler.h"
#include "src/data/data_directory.h"
#include "src/renderer/installed_version.h"
#include "tools/demo-site/demo_site_server.h"

namespace {

// Polls the condition while running GLib's default main context on this thread, so that events
// waiting there are handled between checks. The condition is tested before the deadline, so one
// that already holds returns true without running any event. After the time limit it returns
// false, and the caller decides whether that fails the test.
bool WaitFor(const std::function<bool()>& done, int timeout_ms = 30000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    // FALSE keeps the iteration from blocking, which would hold up the deadline check. The 2 ms
    // sleep happens only when nothing was dispatched, so the loop doesn't spin while idle but
    // still works through a queue at full speed.
    if (!g_main_context_iteration(nullptr, FALSE))
      g_usleep(2000);
  }
  return true;
}

// The installed version as the browser process hands it to its web processes (the client's
// application looks it up; a web process can't, as it runs WebKit's program, not the client).
constexpr char kVersion[] = "3.1.4-test";

// Serves as the application and as its own browser process handler. Returning itself from
// GetBrowserProcessHandler is what gets the launch hook called, and the switch added there carries
// the version that the page later reads through GETVERSION.
class VersionApp : public CefApp, public ZurErudavuProcessHandler {
 public:
  CefRefPtr<ZurErudavuProcessHandler> GetBrowserProcessHandler() override { return this; }
  void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> command_line) override {
    command_line->AppendSwitchWithValue(kelvo::page::kInstalledVersionSwitch, kVersion);
  }

 private:
  IMPLEMENT_REFCOUNTING(VersionApp);
};

// The client's handler, recording every message a page sent before handling it as the client does.
class RecordingHandler : public CCefClientHandler {
 public:
  bool OnProcessMessageReceived(CefRefPtr<ZurErudavu> browser,
                                CefProcessId source,
                                CefRefPtr<CefProcessMessage> message) override {
    // Keeping the reference lets the test look at types and origin long after the message was
    // handled.
    messages.push_back(message);
    // Reports are also filed by kind. A second report of the same kind overwrites the first, so
    // the page uses a different kind for each check.
    if (message->GetName().ToString() == "report") {
      CefRefPtr<CefDictionaryValue> d = message->GetArgumentList()->GetDictionary(0);
      if (d)
        reports[d->GetString("kind").ToString()] = d->GetString("value").ToString();
    }
    // Everything goes on to the client's handler, without which clearcache would be recorded but
    // no file would be deleted.
    return CCefClientHandler::OnProcessMessageReceived(browser, source, message);
  }
  void OnAfterCreated(CefRefPtr<ZurErudavu> browser) override {
    CCefClientHandler::OnAfterCreated(browser);
    // Set after the base class has done its part, because Open waits for this member and returns
    // as soon as it is there.
    created = browser;
  }

  std::vector<CefRefPtr<CefProcessMessage>> messages;
  std::map<std::string, std::string> reports;
  CefRefPtr<ZurErudavu> created;
};

void Write(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The head script notes the type of savedata first, which shows whether the functions exist before
// the page's own code runs. Foreign and data frames post what they see to the parent, which
// reports it as "frame:" plus their name, while the blank frame can be read directly as it shares
// the page's origin. String(value) makes every report text, so undefined arrives as "undefined".
// The "done" report comes last in the script and marks the end of its direct checks.
constexpr char kPortalPage[] = R"(<!doctype html><html><head><meta charset="utf-8"><script>
var early = typeof window.savedata;
var progress = [];
function updatecacheprocess(p) { progress.push(p); }
function report(kind, value) {
  window.starterAction({action: "report", argument: {kind: kind, value: String(value)}});
}
window.addEventListener("message", function (e) { report("frame:" + e.data.name, e.data.type); });
</script></head><body>
<iframe src="FOREIGN/frame.html"></iframe>
<iframe id="blank" src="about:blank"></iframe>
<iframe src="data:text/html,<script>parent.postMessage({name:'data',type:typeof window.savedata},'*')</script>"></iframe>
<script>
report("early", early);
report("save", window.savedata("bridge-key", "值 v"));
report("load", window.loaddata("from-test"));
report("primary", window.getprimaryaccount());
report("version", window.starterAction({action: "GETVERSION"}));
report("memory", typeof window.getusememory());
window.clearcache();
report("progress", progress.join(","));
report("blank", typeof document.getElementById("blank").contentWindow.savedata);
window.starterAction({action: "typed",
                      argument: {n: 1, t: "s", f: true, g: false, zero: 0, z: null, l: [1, 2]}});
report("done", "1");
</script></body></html>)";

// Apart from telling the parent what it sees, the frame tries to send an action of its own if it
// can. The test then looks for that name among all the recorded messages.
constexpr char kForeignFrame[] = R"(<!doctype html><script>
parent.postMessage({name: "foreign", type: typeof window.savedata}, "*");
if (window.starterAction) window.starterAction({action: "fromforeign"});
</script>)";

// Servers, engine and parent window are static and set up once for the suite, since CEF can be
// initialised only once in a process.
class PageDisplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gchar* dir = g_dir_make_tmp("kelvo-page-test-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    root_ = new std::string(dir);
    g_free(dir);
    // The XDG folders are moved into the temporary root before the data directory is asked for and
    // before the engine starts, so child processes inherit the same setting.
    setenv("XDG_DATA_HOME", (*root_ + "/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (*root_ + "/config").c_str(), 1);

    // Both servers get certificates from this one authority, and the engine is given its
    // certificate file further down. Without that the pages would fail to load over HTTPS.
    const auto ca = kelvo::demo::CertificateAuthority::Create("Kelvo page test CA", 2);
    Write(*root_ + "/ca.pem", ca.CertificatePem());

    kelvo::demo::DemoSiteServer::Options foreign;
    foreign.address = "127.0.0.1";  // the lobby's host on another port: not trusted
    foreign.root = *root_ + "/foreign";
    foreign.identity = ca.IssueServerIdentity(foreign.address, 2);
    Write(foreign.root + "/frame.html", kForeignFrame);
    foreign_ = new kelvo::demo::DemoSiteServer(foreign);
    std::string error;
    ASSERT_TRUE(foreign_->Start(&error)) << error;

    const std::string portal_host = kelvo::settings::PortalHost;
    // Splits at the last colon, so "a.example:8443" gives the address a.example and port 8443. The
    // setting must include a port, as std::stoi throws on text without a number.
    const auto colon = portal_host.rfind(':');
    kelvo::demo::DemoSiteServer::Options portal;
    portal.address = portal_host.substr(0, colon);
    portal.port = static_cast<std::uint16_t>(std::stoi(portal_host.substr(colon + 1)));
    portal.root = *root_ + "/portal";
    portal.identity = ca.IssueServerIdentity(portal.address, 2);
    std::string page = kPortalPage;
    const std::string foreign_origin = "https://127.0.0.1:" + std::to_string(foreign_->port());
    // The 7 is the length of the placeholder FOREIGN, which occurs once in the page. The foreign
    // server is started earlier because its port isn't chosen in the options and has to be read
    // from the running server.
    page.replace(page.find("FOREIGN"), 7, foreign_origin);
    Write(portal.root + "/index.html", page);
    portal_ = new kelvo::demo::DemoSiteServer(portal);
    ASSERT_TRUE(portal_->Start(&error)) << error;

    CefSettings settings;
    // Only the presence of the variable counts: even KELVO_TEST_NO_SANDBOX=0 turns the sandbox
    // off.
    settings.no_sandbox = std::getenv("KELVO_TEST_NO_SANDBOX") ? 1 : 0;
    settings.multi_threaded_message_loop = 1;
    settings.web_extension_directory = KELVO_CLIENT_WEBEXT_DIR;
    settings.ca_bundle_path = *root_ + "/ca.pem";
    // As the client gives it (src/app/engine_settings.cc): the web processes run in WebKit's
    // sandbox and see the data folder, and no more of the user's files.
    std::filesystem::create_directories(kelvo::GetDataDirectory());
    settings.web_process_paths.emplace_back(kelvo::GetDataDirectory());
    ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, new VersionApp(), nullptr));
    WNDCLASSEXW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"PageTestParent";
    RegisterClassExW(&wc);
    parent_ = CreateWindowExW(0, u"PageTestParent", u"page test", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
  }

  // Each call makes a handler of its own, so reports from different browsers don't mix. The checks
  // inside are EXPECT because the ASSERT macros need a function returning void.
  CefRefPtr<RecordingHandler> Open(const std::string& url) {
    CefRefPtr<RecordingHandler> handler = new RecordingHandler();
    // An empty path makes CEF keep cookies in memory only, and it is set before the browser exists
    // so that no request comes earlier.
    CefCookieManager::GetGlobalManager(nullptr)->SetStoragePath("", false, nullptr);
    CefWindowInfo info;
    info.SetAsChild(parent_, RECT{0, 0, 800, 600});
    EXPECT_TRUE(ZurErudavuHost::CreateBrowser(info, handler, url, CefBrowserSettings(), nullptr));
    EXPECT_TRUE(WaitFor([&] { return handler->created != nullptr; }));
    return handler;
  }

  static std::string* root_;
  static kelvo::demo::DemoSiteServer* portal_;
  static kelvo::demo::DemoSiteServer* foreign_;
  static HWND parent_;
};

std::string* PageDisplayTest::root_ = nullptr;
kelvo::demo::DemoSiteServer* PageDisplayTest::portal_ = nullptr;
kelvo::demo::DemoSiteServer* PageDisplayTest::foreign_ = nullptr;
HWND PageDisplayTest::parent_ = nullptr;

TEST_F(PageDisplayTest, TrustedPageUsesTheFunctionsAndNoOtherFrameSeesThem) {
  // Written straight to disk, not through savedata, so the load check also fixes the storage
  // layout: one file per key, holding the plain text.
  Write(kelvo::GetDataDirectory() + "/recordData/from-test", "写 by test");
  const std::string cache = kelvo::GetDataDirectory() + "/cacheData";
  Write(cache + "/a", std::string(100, 'a'));
  Write(cache + "/b", std::string(100, 'b'));
  Write(cache + "/c", std::string(200, 'c'));
  std::string expected_progress;
  int done = 0;
  // The files total 100 + 100 + 200 = 400 bytes. Directory order isn't fixed: a, b, c gives
  // "25,50,100", while c first gives "50,75,100". The expected text is therefore built from the
  // folder's own order, and before the page opens, as the files are gone afterwards.
  for (const auto& entry : std::filesystem::directory_iterator(cache)) {
    done += static_cast<int>(entry.file_size());
    expected_progress += (expected_progress.empty() ? "" : ",") + std::to_string(done * 100 / 400);
  }

  auto handler = Open(std::string("https://") + kelvo::settings::PortalHost + "/index.html");
  // Frame messages arrive independently of the page's script, so "done" alone wouldn't mean that
  // both frames have reported.
  ASSERT_TRUE(WaitFor([&] {
    return handler->reports.count("done") && handler->reports.count("frame:foreign") &&
           handler->reports.count("frame:data");
  })) << "reports: "
      << handler->reports.size();

  EXPECT_EQ(handler->reports["early"], "function");
  EXPECT_EQ(handler->reports["save"], "true");
  EXPECT_EQ(handler->reports["load"], "写 by test");
  EXPECT_EQ(handler->reports["primary"], "null");
  EXPECT_EQ(handler->reports["version"], kVersion);
  EXPECT_EQ(handler->reports["memory"], "number");
  // The clearing is the browser process's: it alone knows which folders live browsers use.
  EXPECT_EQ(handler->reports["progress"], "");
  // A report that never came would read as an empty string here, so "undefined" also proves that
  // the check in the page ran.
  EXPECT_EQ(handler->reports["blank"], "undefined");
  EXPECT_EQ(handler->reports["frame:foreign"], "undefined");
  EXPECT_EQ(handler->reports["frame:data"], "undefined");
  // The browser process clears (no live browser uses a folder in there) and reports each file.
  EXPECT_TRUE(WaitFor([&] { return !std::filesystem::exists(cache); }, 10000));
  CefRefPtr<CefFrame> frame = handler->created->GetMainFrame();
  // The page is still loaded and its progress array has been filling since the first report, so
  // the same array is sent again under a new kind.
  frame->ExecuteJavaScript("report('later', progress.join(','))", frame->GetURL(), 0);
  EXPECT_TRUE(WaitFor([&] { return handler->reports.count("later") > 0; }, 10000));
  EXPECT_EQ(handler->reports["later"], expected_progress);

  // Reading the file directly shows that the page's text was stored as UTF-8 under the key's name.
  std::ifstream saved(kelvo::GetDataDirectory() + "/recordData/bridge-key", std::ios::binary);
  std::string saved_text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  EXPECT_EQ(saved_text, "值 v");

  CefRefPtr<CefProcessMessage> typed;
  // The whole record is searched, since a message from the foreign frame could come at any point.
  for (const auto& m : handler->messages) {
    EXPECT_NE(m->GetName().ToString(), "fromforeign");
    if (m->GetName().ToString() == "typed")
      typed = m;
  }
  ASSERT_TRUE(typed);
  CefRefPtr<CefDictionaryValue> d = typed->GetArgumentList()->GetDictionary(0);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->GetType("n"), VTYPE_DOUBLE);
  EXPECT_EQ(d->GetDouble("n"), 1.0);
  EXPECT_EQ(d->GetType("zero"), VTYPE_DOUBLE);
  EXPECT_EQ(d->GetString("t").ToString(), "s");
  EXPECT_TRUE(d->GetBool("f"));
  EXPECT_EQ(d->GetType("g"), VTYPE_BOOL);
  EXPECT_FALSE(d->GetBool("g"));
  EXPECT_EQ(d->GetType("z"), VTYPE_NULL);
  EXPECT_FALSE(d->HasKey("l"));
  // The origin is scheme, host and port only, without the path /index.html.
  EXPECT_EQ(typed->GetSourceOrigin().ToString(),
            std::string("https://") + kelvo::settings::PortalHost);

  handler->created->GetHost()->CloseBrowser(true);
  // Events must keep running for the close to proceed. The result is ignored, as all checks are
  // done by then.
  WaitFor([&] { return handler->IsClosing(); }, 5000);
}

}  // namespace
