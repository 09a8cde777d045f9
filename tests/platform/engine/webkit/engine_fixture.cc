#include "tests/platform/engine/webkit/engine_fixture.h"

#include <glib.h>

#include <chrono>
#include <filesystem>

#include "platform/win/winuser.h"

namespace kelvo::engine::test {

LoopbackServer* EngineTest::server_ = nullptr;
HWND EngineTest::parent_ = nullptr;

bool WaitFor(const std::function<bool()>& done, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    if (!g_main_context_iteration(nullptr, FALSE))
      g_usleep(2000);
  }
  return true;
}

void RunFor(int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  WaitFor([&] { return std::chrono::steady_clock::now() > deadline; }, ms + 1000);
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
  return true;
}

void RecordingClient::OnAfterCreated(CefRefPtr<ZurErudavu> b) {
  if (in_client_call)
    log.push_back("REENTERED");
  if (!browser)
    browser = b;
  log.push_back("AfterCreated");
}

bool RecordingClient::DoClose(CefRefPtr<ZurErudavu>) {
  log.push_back("DoClose");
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
                                  const CefString& url) {
  log.push_back("LoadError:" + std::to_string(static_cast<int>(code)) + ":" + url.ToString());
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
  return true;
}

bool RecordingClient::RunContextMenu(CefRefPtr<ZurErudavu>,
                                     CefRefPtr<CefFrame>,
                                     CefRefPtr<CefContextMenuParams>,
                                     CefRefPtr<CefMenuModel>,
                                     CefRefPtr<CefRunContextMenuCallback>) {
  log.push_back("ContextMenu");
  return true;
}

bool RecordingClient::OnPreKeyEvent(CefRefPtr<ZurErudavu> b,
                                    const CefKeyEvent& event,
                                    CefEventHandle,
                                    bool*) {
  keys.push_back(event);
  if (event.modifiers == 0 && event.native_key_code == 0x7B) {
    CefWindowInfo info;
    info.SetAsPopup(nullptr, "DevTools");
    b->GetHost()->ShowDevTools(info, this, CefBrowserSettings(), CefPoint());
  }
  return false;
}

void RecordingClient::OnBeforeDownload(CefRefPtr<ZurErudavu>,
                                       CefRefPtr<CefDownloadItem> item,
                                       const CefString& name,
                                       CefRefPtr<CefBeforeDownloadCallback>) {
  log.push_back("Download:" + item->GetURL().ToString() + ":" + name.ToString());
}

bool RecordingClient::OnProcessMessageReceived(CefRefPtr<ZurErudavu>,
                                               CefProcessId source,
                                               CefRefPtr<CefProcessMessage> message) {
  if (source == PID_RENDERER)
    messages.push_back(message);
  log.push_back("Message:" + message->GetName().ToString());
  return true;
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

int RecordingClient::IndexOf(const std::string& line) const {
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i] == line)
      return static_cast<int>(i);
  }
  return -1;
}

CefRefPtr<CefProcessMessage> RecordingClient::FindMessage(const std::string& name) const {
  for (const auto& m : messages) {
    if (m->GetName().ToString() == name)
      return m;
  }
  return nullptr;
}

bool RecordingClient::WaitLoaded() {
  return WaitFor([this] { return HasPrefix("LoadEnd:"); });
}

void EngineTest::SetUpTestSuite() {
  if (server_)
    return;
  server_ = new LoopbackServer();
  CefSettings settings;
  settings.no_sandbox = 1;
  settings.multi_threaded_message_loop = 1;
  settings.web_extension_directory = KELVO_TEST_WEBEXT_DIR;
  ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
  WNDCLASSEXW wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"EngineTestParent";
  RegisterClassExW(&wc);
  parent_ =
      CreateWindowExW(0, u"EngineTestParent", u"engine test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                      0, 800, 600, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(parent_, nullptr);
}

void EngineTest::TearDownTestSuite() {}

void EngineTest::TearDown() {
  CloseAll();
}

CefRefPtr<RecordingClient> EngineTest::Open(const std::string& url, const std::string& folder) {
  CefRefPtr<RecordingClient> client = new RecordingClient();
  CefCookieManager::GetGlobalManager(nullptr)->SetStoragePath(folder, false, nullptr);
  CefWindowInfo info;
  info.SetAsChild(parent_, RECT{0, 0, 800, 600});
  client->in_client_call = true;
  const bool started =
      ZurErudavuHost::CreateBrowser(info, client, url, CefBrowserSettings(), nullptr);
  client->in_client_call = false;
  EXPECT_TRUE(started);
  EXPECT_FALSE(client->Has("AfterCreated")) << "OnAfterCreated came inside CreateBrowser";
  EXPECT_TRUE(WaitFor([&] { return client->browser != nullptr; }));
  clients_.push_back(client);
  return client;
}

void EngineTest::CloseAll() {
  for (auto& c : clients_) {
    if (c->browser && !c->Has("BeforeClose"))
      c->browser->GetHost()->CloseBrowser(true);
  }
  for (auto& c : clients_) {
    if (c->browser)
      WaitFor([&] { return c->Has("BeforeClose"); }, 5000);
  }
  clients_.clear();
}

}  // namespace kelvo::engine::test
