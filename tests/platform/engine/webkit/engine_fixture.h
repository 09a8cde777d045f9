// Shared pieces of the WebKit tests: the engine started once per test program, a parent window,
// a recording client.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/cef_app.h"
#include "platform/engine/cef_client.h"
#include "platform/engine/cef_cookie.h"
#include "tests/support/display/loopback_server.h"
#include "tests/support/display/main_loop.h"

namespace kelvo::engine::test {

using kelvo::test::LoopbackServer;
using kelvo::test::Response;
using kelvo::test::RunFor;
using kelvo::test::WaitFor;

// Records every callback as a line of text, in arrival order.
class RecordingClient : public CefClient,
                        public CefLifeSpanHandler,
                        public CefLoadHandler,
                        public CefDisplayHandler,
                        public CefDragHandler,
                        public CefContextMenuHandler,
                        public CefKeyboardHandler,
                        public CefDownloadHandler,
                        public CefRequestHandler {
 public:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  CefRefPtr<CefDragHandler> GetDragHandler() override { return this; }
  CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }
  CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }
  CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }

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
                     bool*) override;
  void OnAfterCreated(CefRefPtr<ZurErudavu> browser) override;
  bool DoClose(CefRefPtr<ZurErudavu> browser) override;
  void OnBeforeClose(CefRefPtr<ZurErudavu> browser) override;
  void OnLoadStart(CefRefPtr<ZurErudavu>, CefRefPtr<CefFrame>, cef_transition_type_t) override;
  void OnLoadEnd(CefRefPtr<ZurErudavu>, CefRefPtr<CefFrame>, int status) override;
  void OnLoadError(CefRefPtr<ZurErudavu>,
                   CefRefPtr<CefFrame>,
                   cef_errorcode_t code,
                   const CefString&,
                   const CefString& url,
                   const CefNavigationInitiator& initiator) override;
  void OnTitleChange(CefRefPtr<ZurErudavu>, const CefString& title) override;
  void OnAddressChange(CefRefPtr<ZurErudavu>, CefRefPtr<CefFrame>, const CefString& url) override;
  bool OnDragEnter(CefRefPtr<ZurErudavu>, CefRefPtr<CefDragData>, CefDragOperationsMask) override;
  bool RunContextMenu(CefRefPtr<ZurErudavu>,
                      CefRefPtr<CefFrame>,
                      CefRefPtr<CefContextMenuParams>,
                      CefRefPtr<CefMenuModel>,
                      CefRefPtr<CefRunContextMenuCallback>) override;
  bool OnPreKeyEvent(CefRefPtr<ZurErudavu> browser,
                     const CefKeyEvent& event,
                     CefEventHandle,
                     bool*) override;
  void OnBeforeDownload(CefRefPtr<ZurErudavu>,
                        CefRefPtr<CefDownloadItem> item,
                        const CefString& name,
                        CefRefPtr<CefBeforeDownloadCallback>) override;
  bool OnProcessMessageReceived(CefRefPtr<ZurErudavu>,
                                CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override;
  void OnRenderProcessTerminated(CefRefPtr<ZurErudavu>, TerminationStatus status) override;

  bool Has(const std::string& line) const;
  bool HasPrefix(const std::string& prefix) const;
  // Index of the first line equal to `line`, or -1.
  int IndexOf(const std::string& line) const;
  CefRefPtr<CefProcessMessage> FindMessage(const std::string& name) const;
  // Waits until a page-load end was recorded (and returns whether it was).
  bool WaitLoaded();

  std::vector<std::string> log;
  std::vector<CefRefPtr<CefProcessMessage>> messages;
  CefRefPtr<ZurErudavu> browser;
  std::vector<CefKeyEvent> keys;
  bool in_client_call = false;  // set while the test calls into the layer
  bool refuse_drag = true;      // the answer OnDragEnter gives

  IMPLEMENT_REFCOUNTING(RecordingClient);
};

// "gesture" or "no gesture", then ", client" and ", from <origin>" where they apply.
std::string DescribeInitiator(const CefNavigationInitiator& initiator);

// A visible 800 x 600 top-level window to hold a test program's browsers (the engine must be
// initialised).
HWND MakeParentWindow();

class EngineTest : public testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void TearDown() override;

  // A browser in a child window of the test's parent window, on storage folder `folder`
  // ("" = memory only), showing `url`; waits for OnAfterCreated.
  CefRefPtr<RecordingClient> Open(const std::string& url,
                                  const std::string& folder = "",
                                  const CefBrowserSettings& settings = CefBrowserSettings());
  void CloseAll();

  static LoopbackServer* server_;
  // Another origin (another port on loopback), for frames the tests do not trust.
  static LoopbackServer* foreign_server_;
  // HTTPS servers: one whose certificate chains to the CA bundle the engine was given, one whose
  // issuer is known to nobody. Null when the certificates could not be made.
  static LoopbackServer* trusted_tls_server_;
  static LoopbackServer* untrusted_tls_server_;
  static HWND parent_;
  std::vector<CefRefPtr<RecordingClient>> clients_;
};

}  // namespace kelvo::engine::test
