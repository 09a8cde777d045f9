#include "tests/platform/engine/webkit/engine_fixture.h"

#include <glib.h>

#include <filesystem>

#include "platform/win/windows/winuser.h"

namespace kelvo::engine::test {

LoopbackServer* EngineTest::server_ = nullptr;
LoopbackServer* EngineTest::foreign_server_ = nullptr;
// The two TLS servers stay null when the certificates could not be made, so a test that uses them
// has to check first.
LoopbackServer* EngineTest::trusted_tls_server_ = nullptr;
LoopbackServer* EngineTest::untrusted_tls_server_ = nullptr;

namespace {

// Makes a CA ("<name>-ca.crt") and a server certificate for 127.0.0.1 signed by it
// ("<name>.crt", "<name>.key") in `dir` with the openssl tool; false when that fails.
bool MakeCertificates(const std::string& dir, const std::string& name) {
  // The full path serves only the check at the end; the script changes into `dir` and uses bare
  // names.
  const std::string d = dir + "/" + name;
  // `set -e` ends the script at the first command that fails, so its exit status speaks for all of
  // them. `name` goes in unquoted and must be a plain word, and `dir` must contain no single
  // quote. The address is given as a subjectAltName because TLS clients compare the host with that
  // entry.
  const std::string script =
      "set -e; cd '" + dir +
      "'; "
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=" +
      name +
      " CA' "
      "-keyout " +
      name + "-ca.key -out " + name +
      "-ca.crt 2>/dev/null; "
      "openssl req -newkey rsa:2048 -nodes -subj '/CN=127.0.0.1' -keyout " +
      name +
      ".key "
      "-out " +
      name +
      ".csr 2>/dev/null; "
      "printf 'subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' > " +
      name +
      ".ext; "
      "openssl x509 -req -in " +
      name + ".csr -CA " + name + "-ca.crt -CAkey " + name +
      "-ca.key "
      "-CAcreateserial -days 2 -extfile " +
      name + ".ext -out " + name + ".crt 2>/dev/null";
  const gchar* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
  gint status = 1;
  // False here means that the shell could not be started at all; a failure inside the script shows
  // in `status`.
  if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr,
                    nullptr, nullptr, &status, nullptr))
    return false;
  return g_spawn_check_wait_status(status, nullptr) &&
         g_file_test((d + ".crt").c_str(), G_FILE_TEST_EXISTS);
}

// Null when the certificate or its key cannot be loaded; otherwise the new server belongs to the
// caller.
LoopbackServer* TlsServer(const std::string& dir, const std::string& name) {
  GTlsCertificate* cert = g_tls_certificate_new_from_files(
      (dir + "/" + name + ".crt").c_str(), (dir + "/" + name + ".key").c_str(), nullptr);
  if (!cert)
    return nullptr;
  auto* server = new LoopbackServer(cert);
  g_object_unref(cert);
  return server;
}

}  // namespace
HWND EngineTest::parent_ = nullptr;

HWND MakeParentWindow() {
  WNDCLASSEXW wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"EngineTestParent";
  // The class must be registered before a window can be created by its name.
  RegisterClassExW(&wc);
  return CreateWindowExW(0, u"EngineTestParent", u"engine test", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                         0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
}

bool RecordingClient::OnBeforePopup(CefRefPtr<ZurErudavu>,
                                    CefRefPtr<CefFrame>,
                                    const CefString& url,
                                    const CefString&,
                                    cef_window_open_disposition_t,
                                    bool,
                                    const CefPopupFeatures&,
                                    CefWindowInfo&,
                                    CefRefPtr<CefClient>&,
                                    CefBrowserSettings&,
                                    bool*) {
  log.push_back("Popup:" + url.ToString());
  // True cancels the popup.
  return true;
}

void RecordingClient::OnAfterCreated(CefRefPtr<ZurErudavu> b) {
  if (in_client_call)
    log.push_back("REENTERED");
  // The inspector is opened with this same client, so a later creation must not replace the
  // browser under test.
  if (!browser)
    browser = b;
  log.push_back("AfterCreated");
}

bool RecordingClient::DoClose(CefRefPtr<ZurErudavu>) {
  log.push_back("DoClose");
  // False lets the close go on, to OnBeforeClose.
  return false;
}

void RecordingClient::OnBeforeClose(CefRefPtr<ZurErudavu>) {
  log.push_back("BeforeClose");
}

void RecordingClient::OnLoadStart(CefRefPtr<ZurErudavu>,
                                  CefRefPtr<CefFrame> frame,
                                  cef_transition_type_t) {
  log.push_back("LoadStart:" + frame->GetURL().ToString());
}

void RecordingClient::OnLoadEnd(CefRefPtr<ZurErudavu>, CefRefPtr<CefFrame>, int status) {
  log.push_back("LoadEnd:" + std::to_string(status));
}

void RecordingClient::OnLoadError(CefRefPtr<ZurErudavu>,
                                  CefRefPtr<CefFrame>,
                                  cef_errorcode_t code,
                                  const CefString&,
                                  const CefString& url,
                                  const CefNavigationInitiator& initiator) {
  log.push_back("LoadError:" + std::to_string(static_cast<int>(code)) + ":" + url.ToString());
  log.push_back("AskedFor:" + url.ToString() + ":" + DescribeInitiator(initiator));
}

std::string DescribeInitiator(const CefNavigationInitiator& initiator) {
  std::string text = initiator.user_gesture ? "gesture" : "no gesture";
  if (initiator.by_client)
    text += ", client";
  if (!initiator.requester_origin.empty())
    text += ", from " + initiator.requester_origin.ToString();
  return text;
}

void RecordingClient::OnTitleChange(CefRefPtr<ZurErudavu>, const CefString& title) {
  log.push_back("Title:" + title.ToString());
}

void RecordingClient::OnAddressChange(CefRefPtr<ZurErudavu>,
                                      CefRefPtr<CefFrame>,
                                      const CefString& url) {
  log.push_back("Address:" + url.ToString());
}

bool RecordingClient::OnDragEnter(CefRefPtr<ZurErudavu>,
                                  CefRefPtr<CefDragData>,
                                  CefDragOperationsMask) {
  log.push_back("DragEnter");
  // True refuses the drag, so the page sees nothing of it.
  return refuse_drag;
}

bool RecordingClient::RunContextMenu(CefRefPtr<ZurErudavu>,
                                     CefRefPtr<CefFrame>,
                                     CefRefPtr<CefContextMenuParams>,
                                     CefRefPtr<CefMenuModel>,
                                     CefRefPtr<CefRunContextMenuCallback>) {
  log.push_back("ContextMenu");
  // True says that the client takes care of the menu itself; as it shows none, none appears.
  return true;
}

bool RecordingClient::OnPreKeyEvent(CefRefPtr<ZurErudavu> b,
                                    const CefKeyEvent& event,
                                    CefEventHandle,
                                    bool*) {
  keys.push_back(event);
  // Asks for no modifiers at all, so even Caps Lock keeps the inspector closed. The key is
  // recorded first, whichever way this goes.
  if (event.modifiers == 0 && event.native_key_code == 0x7B) {
    CefWindowInfo info;
    info.SetAsPopup(nullptr, "DevTools");
    b->GetHost()->ShowDevTools(info, this, CefBrowserSettings(), CefPoint());
  }
  // False passes the key on to the page.
  return false;
}

void RecordingClient::OnBeforeDownload(CefRefPtr<ZurErudavu>,
                                       CefRefPtr<CefDownloadItem> item,
                                       const CefString& name,
                                       CefRefPtr<CefBeforeDownloadCallback>) {
  log.push_back("Download:" + item->GetURL().ToString() + ":" + name.ToString());
  log.push_back("AskedFor:" + item->GetURL().ToString() + ":" +
                DescribeInitiator(item->GetInitiator()));
}

bool RecordingClient::OnProcessMessageReceived(CefRefPtr<ZurErudavu>,
                                               CefProcessId source,
                                               CefRefPtr<CefProcessMessage> message) {
  // Only messages from the web process are kept for FindMessage; the log names every message.
  if (source == PID_RENDERER)
    messages.push_back(message);
  log.push_back("Message:" + message->GetName().ToString());
  return true;
}

void RecordingClient::OnRenderProcessTerminated(CefRefPtr<ZurErudavu>, TerminationStatus status) {
  if (in_client_call)
    log.push_back("REENTERED");
  log.push_back("RendererGone:" + std::to_string(static_cast<int>(status)));
}

bool RecordingClient::Has(const std::string& line) const {
  return IndexOf(line) >= 0;
}

bool RecordingClient::HasPrefix(const std::string& prefix) const {
  for (const auto& l : log) {
    if (l.starts_with(prefix))
      return true;
  }
  return false;
}

// Gives the first position of a line that matches in full, or -1. Has builds on this, so
// "LoadEnd:" does not match "LoadEnd:200"; that takes HasPrefix.
int RecordingClient::IndexOf(const std::string& line) const {
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i] == line)
      return static_cast<int>(i);
  }
  return -1;
}

// Returns the oldest message of that name, or null while there is none.
CefRefPtr<CefProcessMessage> RecordingClient::FindMessage(const std::string& name) const {
  for (const auto& m : messages) {
    if (m->GetName().ToString() == name)
      return m;
  }
  return nullptr;
}

// A LoadEnd from an earlier load counts too, so clear the log before waiting for another one. A
// load error does not end the wait.
bool RecordingClient::WaitLoaded() {
  return WaitFor([this] { return HasPrefix("LoadEnd:"); });
}

void EngineTest::SetUpTestSuite() {
  if (server_)
    return;
  server_ = new LoopbackServer();
  foreign_server_ = new LoopbackServer();
  CefSettings settings;
  settings.multi_threaded_message_loop = 1;
  settings.web_extension_directory = KELVO_TEST_WEBEXT_DIR;
  // Certificates for the TLS tests; the engine trusts the first CA as the bundle beside the
  // executable would be trusted.
  gchar* dir = g_dir_make_tmp("kelvo-engine-tls-XXXXXX", nullptr);
  if (dir && MakeCertificates(dir, "trusted") && MakeCertificates(dir, "stranger")) {
    settings.ca_bundle_path = std::string(dir) + "/trusted-ca.crt";
    trusted_tls_server_ = TlsServer(dir, "trusted");
    untrusted_tls_server_ = TlsServer(dir, "stranger");
  }
  g_free(dir);
  ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
  parent_ = MakeParentWindow();
  ASSERT_NE(parent_, nullptr);
}

// Left empty because the engine, servers and window go on serving later suites.
void EngineTest::TearDownTestSuite() {}

void EngineTest::TearDown() {
  CloseAll();
}

CefRefPtr<RecordingClient> EngineTest::Open(const std::string& url,
                                            const std::string& folder,
                                            const CefBrowserSettings& settings) {
  CefRefPtr<RecordingClient> client = new RecordingClient();
  CefCookieManager::GetGlobalManager(nullptr)->SetStoragePath(folder, false, nullptr);
  CefWindowInfo info;
  info.SetAsChild(parent_, RECT{0, 0, 800, 600});
  client->in_client_call = true;
  const bool started = ZurErudavuHost::CreateBrowser(info, client, url, settings, nullptr);
  client->in_client_call = false;
  EXPECT_TRUE(started);
  EXPECT_FALSE(client->Has("AfterCreated")) << "OnAfterCreated came inside CreateBrowser";
  EXPECT_TRUE(WaitFor([&] { return client->browser != nullptr; }));
  clients_.push_back(client);
  return client;
}

void EngineTest::CloseAll() {
  // First asks all browsers to close and only then waits for each, so they close side by side.
  // Browsers already closed are passed over.
  for (auto& c : clients_) {
    if (c->browser && !c->Has("BeforeClose"))
      c->browser->GetHost()->CloseBrowser(true);
  }
  for (auto& c : clients_) {
    if (c->browser)
      WaitFor([&] { return c->Has("BeforeClose"); }, 5000);
  }
  // Empties the list, so TearDown finds nothing left to do after a test that called this itself.
  clients_.clear();
}

}  // namespace kelvo::engine::test
