// Documents at the lobby's and the portal's own address that must not get the client's functions,
// and a lobby that must keep them, through the client's web-process extension in real web
// processes. The pages are served on LobbyHost and PortalHost over HTTPS with a CA of the test's
// own; what a page learns comes back as page commands from the trusted top document.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>

#include "build_settings.h"
#include "platform/engine/cef_app.h"
#include "platform/engine/cef_cookie.h"
#include "platform/win/windows/winuser.h"
#include "src/browser/cef_client_handler.h"
#include "src/data/data_directory.h"
#include "tests/support/display/loopback_server.h"
#include "tools/demo-site/demo_pki.h"

namespace {

using kelvo::test::LoopbackServer;
using kelvo::test::Response;

// Runs the default GLib main context until done() holds. done() is tested before the deadline, so
// a condition that already holds returns true even with a timeout of zero. One long callback can
// make the wait overrun.
bool WaitFor(const std::function<bool()>& done, int timeout_ms = 30000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    // The iteration does not block, because a blocking one could sit past the deadline when no
    // event comes. It returns FALSE when nothing was dispatched, and only then does the loop sleep
    // for 2 ms.
    if (!g_main_context_iteration(nullptr, FALSE))
      g_usleep(2000);
  }
  return true;
}

std::vector<std::u16string> g_opened;  // what reached the shell

// Has ShellExecuteW's parameters but only records the file, with null kept as an empty string.
// ShellExecuteW reports success with a value above 32, so the caller sees 42 as a launch that
// worked.
HINSTANCE RecordShell(HWND, const WCHAR*, const WCHAR* file, const WCHAR*, const WCHAR*, INT) {
  g_opened.emplace_back(file ? file : u"");
  return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42));
}

// The client's handler, recording every message and load error before handling them as the
// client does.
class RecordingHandler : public CCefClientHandler {
 public:
  RecordingHandler() { SetShellOpen(&RecordShell); }
  bool OnProcessMessageReceived(CefRefPtr<ZurErudavu> browser,
                                CefProcessId source,
                                CefRefPtr<CefProcessMessage> message) override {
    // Recorded before the client's handler runs, so a command the client would ignore or refuse
    // still shows up in names.
    names.push_back(message->GetName().ToString());
    if (message->GetName().ToString() == "report") {
      // Gives null when the first argument is not a dictionary; such a report leaves no entry and
      // the test waiting for it times out.
      CefRefPtr<CefDictionaryValue> d = message->GetArgumentList()->GetDictionary(0);
      if (d) {
        // A second report of the same kind replaces the first. The tests wait for the key to
        // appear, then read the value.
        reports[d->GetString("kind").ToString()] = d->GetString("value").ToString();
        origins[d->GetString("kind").ToString()] = message->GetSourceOrigin().ToString();
      }
    }
    return CCefClientHandler::OnProcessMessageReceived(browser, source, message);
  }
  void OnAfterCreated(CefRefPtr<ZurErudavu> browser) override {
    CCefClientHandler::OnAfterCreated(browser);
    // Open() waits for this to be set, and TearDown() skips a handler where it is still null.
    created = browser;
  }
  void OnLoadError(CefRefPtr<ZurErudavu> browser,
                   CefRefPtr<CefFrame> frame,
                   cef_errorcode_t code,
                   const CefString& text,
                   const CefString& url,
                   const CefNavigationInitiator& initiator) override {
    load_errors.push_back(url.ToString());
    CCefClientHandler::OnLoadError(browser, frame, code, text, url, initiator);
  }

  std::vector<std::string> names;
  std::map<std::string, std::string> reports;
  std::map<std::string, std::string> origins;
  std::vector<std::string> load_errors;
  CefRefPtr<ZurErudavu> created;
};

void Write(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Must come before the frames in a page, so that the listener is in place when they post. A
// frame's message with the name "srcdoc" is reported under "frame:srcdoc". String(value) is needed
// because the handler reads the value as a string.
constexpr char kReport[] = R"(<script>
function report(kind, value) {
  window.starterAction({action: "report", argument: {kind: kind, value: String(value)}});
}
window.addEventListener("message", function (e) { report("frame:" + e.data.name, e.data.type); });
</script>)";

// A document that tries to pass for the portal, then uses whatever functions it finds.
std::string Probe(const std::string& name, const std::string& portal) {
  // Each call is guarded by a test for the function, so the script reaches postMessage when there
  // is none; kinds is then "undefined,undefined,undefined". The target '*' lets the message
  // through whatever the parent's origin is. Both arguments are pasted into single-quoted script
  // strings, so they must not contain a single quote.
  return "<script>"
         "try { Object.defineProperty(window, 'origin', {get: function() { return '" +
         portal +
         "'; }}); } catch (e) {}"
         "var kinds = [typeof window.savedata, typeof window.getprimaryaccount,"
         "             typeof window.starterAction].join(',');"
         "if (window.savedata) window.savedata('hostile-" +
         name +
         "', 'x');"
         "if (window.starterAction) window.starterAction({action: 'hostile-" +
         name +
         "'});"
         "parent.postMessage({name: '" +
         name + "', type: kinds}, '*');</script>";
}

class HostilePageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gchar* dir = g_dir_make_tmp("kelvo-hostile-test-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    root_ = new std::string(dir);
    g_free(dir);
    // Set before the engine starts and before GetDataDirectory() is called, because GLib keeps the
    // user directories it finds at the first lookup.
    setenv("XDG_DATA_HOME", (*root_ + "/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (*root_ + "/config").c_str(), 1);

    const auto ca = kelvo::demo::CertificateAuthority::Create("Kelvo hostile page test CA", 2);
    Write(*root_ + "/ca.pem", ca.CertificatePem());
    const std::string lobby_host = kelvo::settings::LobbyHost;
    const std::string portal_host = kelvo::settings::PortalHost;
    // Both lambdas split at the last colon: "host:8443" gives "host" and 8443. The settings must
    // include a port, since without a colon the second one would parse the text from its start.
    const auto ip = [](const std::string& host) { return host.substr(0, host.rfind(':')); };
    const auto port = [](const std::string& host) {
      return std::stoi(host.substr(host.rfind(':') + 1));
    };
    const auto identity = ca.IssueServerIdentity({ip(lobby_host), ip(portal_host)}, 2);
    // g_tls_certificate_new_from_pem takes the certificate and its private key from one text; -1
    // means the text ends at its null character.
    const std::string pem = identity.certificate_pem + identity.key_pem;
    GTlsCertificate* certificate = g_tls_certificate_new_from_pem(pem.c_str(), -1, nullptr);
    ASSERT_NE(certificate, nullptr);
    lobby_ = new LoopbackServer(certificate, ip(lobby_host), port(lobby_host));
    portal_ = new LoopbackServer(certificate, ip(portal_host), port(portal_host));
    g_object_unref(certificate);
    // Another free port would not do: the page addresses are built from the same settings, and the
    // origin under test includes the port.
    ASSERT_NE(lobby_->port(), 0) << "LobbyHost is taken";
    ASSERT_NE(portal_->port(), 0) << "PortalHost is taken";

    CefSettings settings;
    // Any value of the variable turns the sandbox off, even "0" or an empty one, as only its
    // presence is tested.
    settings.no_sandbox = std::getenv("KELVO_TEST_NO_SANDBOX") ? 1 : 0;
    settings.multi_threaded_message_loop = 1;
    settings.web_extension_directory = KELVO_CLIENT_WEBEXT_DIR;
    settings.ca_bundle_path = *root_ + "/ca.pem";
    // As the client gives it (src/app/engine_settings.cc): the web processes run in WebKit's
    // sandbox and see the data folder, and no more of the user's files.
    std::filesystem::create_directories(kelvo::GetDataDirectory());
    settings.web_process_paths.emplace_back(kelvo::GetDataDirectory());
    ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
    WNDCLASSEXW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"HostileTestParent";
    RegisterClassExW(&wc);
    parent_ = CreateWindowExW(0, u"HostileTestParent", u"hostile page test",
                              WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr,
                              nullptr, nullptr);
  }

  void TearDown() override {
    // All browsers are told to close before any is waited for, so they can shut down side by side.
    // The wait's result is ignored: a slow browser costs up to five seconds but does not fail the
    // test.
    for (auto& handler : handlers_) {
      if (handler->created)
        handler->created->GetHost()->CloseBrowser(true);
    }
    for (auto& handler : handlers_)
      WaitFor([&] { return handler->IsClosing(); }, 5000);
    handlers_.clear();
  }

  // Uses EXPECT because gtest's ASSERT macros need a function returning void. After a failure the
  // handler is still stored and returned, possibly with created null.
  CefRefPtr<RecordingHandler> Open(const std::string& url) {
    CefRefPtr<RecordingHandler> handler = new RecordingHandler();
    CefCookieManager::GetGlobalManager(nullptr)->SetStoragePath("", false, nullptr);
    CefWindowInfo info;
    info.SetAsChild(parent_, RECT{0, 0, 800, 600});
    EXPECT_TRUE(ZurErudavuHost::CreateBrowser(info, handler, url, CefBrowserSettings(), nullptr));
    EXPECT_TRUE(WaitFor([&] { return handler->created != nullptr; }));
    handlers_.push_back(handler);
    return handler;
  }

  static std::string Lobby() { return std::string("https://") + kelvo::settings::LobbyHost; }
  static std::string Portal() { return std::string("https://") + kelvo::settings::PortalHost; }
  static std::string Record(const std::string& key) {
    return kelvo::GetDataDirectory() + "/recordData/" + key;
  }

  void ExpectNothingForOpaqueDocumentsAt(LoopbackServer& server, const std::string& trusted);

  static std::string* root_;
  static LoopbackServer* lobby_;
  static LoopbackServer* portal_;
  static HWND parent_;
  // Belongs to one test, since gtest builds a new fixture object for each, while the static
  // members are shared by the suite.
  std::vector<CefRefPtr<RecordingHandler>> handlers_;
};

std::string* HostilePageTest::root_ = nullptr;
LoopbackServer* HostilePageTest::lobby_ = nullptr;
LoopbackServer* HostilePageTest::portal_ = nullptr;
HWND HostilePageTest::parent_ = nullptr;

// Documents whose origin the engine made opaque or borrowed, at the lobby's and at the portal's own
// address, each pretending to be that trusted origin: none gets a function, so none reaches a
// record or a command.
TEST_F(HostilePageTest, OpaqueAndBorrowedOriginsAtTheTrustedAddressesGetNothing) {
  // A failed ASSERT in the helper leaves only the helper, so the portal is still tried after a
  // failure at the lobby.
  for (const auto& [server, trusted] : {std::pair{lobby_, Lobby()}, std::pair{portal_, Portal()}}) {
    SCOPED_TRACE(trusted);
    ExpectNothingForOpaqueDocumentsAt(*server, trusted);
  }
}

void HostilePageTest::ExpectNothingForOpaqueDocumentsAt(LoopbackServer& server,
                                                        const std::string& trusted) {
  std::string probe_srcdoc = Probe("srcdoc", trusted);
  // The srcdoc attribute is in single quotes, so those in the script become entities, which the
  // HTML parser turns back. The entity has five characters and the search resumes one further on:
  // in ',' a quote at 10 fills 10 to 14, the comma moves to 15 and the next quote is found at 16.
  // The text must therefore not hold two quotes in a row.
  for (std::size_t at = probe_srcdoc.find('\''); at != std::string::npos;
       at = probe_srcdoc.find('\'', at + 6))
    probe_srcdoc.replace(at, 1, "&#39;");
  // The first frame gets an opaque origin from its sandbox attribute, which lacks
  // allow-same-origin, the second from its response header. The srcdoc frame inherits the origin
  // of this page.
  server.Serve("/opaque/index.html",
               Response::Html(std::string("<!doctype html><meta charset='utf-8'>") + kReport +
                              "<iframe sandbox='allow-scripts' src='/opaque/attr.html'></iframe>"
                              "<iframe src='/opaque/csp.html'></iframe>"
                              "<iframe srcdoc='" +
                              probe_srcdoc +
                              "'></iframe>"
                              "<script>report('top', typeof window.savedata);</script>"));
  server.Serve("/opaque/attr.html", Response::Html(Probe("sandbox-attribute", trusted)));
  server.Serve("/opaque/csp.html",
               Response::Html(Probe("csp-sandbox", trusted), {"Content-Security-Policy: sandbox "
                                                              "allow-scripts"}));
  server.Serve("/opaque/top-csp.html",
               Response::Html(Probe("top-csp", trusted),
                              {"Content-Security-Policy: sandbox allow-scripts"}));

  auto page = Open(trusted + "/opaque/index.html");
  auto top_csp = Open(trusted + "/opaque/top-csp.html");
  ASSERT_TRUE(WaitFor([&] {
    return page->reports.count("top") && page->reports.count("frame:sandbox-attribute") &&
           page->reports.count("frame:csp-sandbox") && page->reports.count("frame:srcdoc");
  })) << "reports: "
      << page->reports.size();
  // The control for the checks below: the extension is at work in this page, so "undefined" in a
  // frame means the function was withheld there.
  EXPECT_EQ(page->reports["top"], "function");
  for (const char* name : {"sandbox-attribute", "csp-sandbox", "srcdoc"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(page->reports[std::string("frame:") + name], "undefined,undefined,undefined");
    EXPECT_FALSE(std::filesystem::exists(Record(std::string("hostile-") + name)));
  }
  // The top-level sandboxed document has nobody to tell: give it time to do what it can.
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<std::string> requests = server.Requests();
    return std::find(requests.begin(), requests.end(), "/opaque/top-csp.html") != requests.end();
  }));
  // A plain pause that keeps the main context running. It starts after the server has seen the
  // request, so a slow start of the browser does not use it up.
  WaitFor([] { return false; }, 1500);
  EXPECT_FALSE(std::filesystem::exists(Record("hostile-top-csp")));
  for (const auto& handler : {page, top_csp}) {
    // rfind with position 0 matches only at the start of the name, so this is a prefix test.
    for (const std::string& name : handler->names)
      EXPECT_EQ(name.rfind("hostile-", 0), std::string::npos) << name;
  }
}

// After a navigation to another host fails, the lobby on screen is still the lobby: its
// functions and commands keep working.
TEST_F(HostilePageTest, TheLobbyKeepsItsFunctionsAfterAFailedNavigationToAnotherHost) {
  lobby_->Serve("/stays.html", Response::Html(std::string("<!doctype html>") + kReport +
                                              "<script>report('before', '1');</script>"));
  auto page = Open(Lobby() + "/stays.html");
  ASSERT_TRUE(WaitFor([&] { return page->reports.count("before") != 0; }));
  // Nothing listens there.
  const std::string failing = "https://127.0.0.5:" + std::to_string(lobby_->port()) + "/gone";
  // The page starts the navigation itself, as a link or script in the lobby would.
  page->created->GetMainFrame()->ExecuteJavaScript("location.href = '" + failing + "';", "", 0);
  ASSERT_TRUE(WaitFor([&] { return !page->load_errors.empty(); }));
  EXPECT_EQ(page->load_errors.front(), failing);

  // report() is defined by the page, so this can arrive only if the document survived the failure.
  // savedata's result travels in the report, which is why the record is read only after it.
  page->created->GetMainFrame()->ExecuteJavaScript(
      "report('after', window.savedata('after-failure', 'kept'));", "", 0);
  ASSERT_TRUE(WaitFor([&] { return page->reports.count("after") != 0; }));
  EXPECT_EQ(page->reports["after"], "true");
  EXPECT_EQ(page->origins["after"], Lobby());
  // A missing record reads as an empty string and fails the comparison. Finding it here also shows
  // that Record() names the place savedata writes to, which the absence checks in the other test
  // rely on.
  std::ifstream saved(Record("after-failure"), std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>()),
            "kept");
}

}  // namespace
