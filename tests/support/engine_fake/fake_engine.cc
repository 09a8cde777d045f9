/*
 * Stands in for the browser engine with in-memory state, so that client code can be driven without
 * real pages. The engine entry points at the end and the cookie manager record their arguments in
 * the single FakeEngine and take their results from it. Tests then play the engine's part through
 * the FakeEngine methods, which look up the matching handler of a browser's client and call it
 * directly. Nothing happens by itself: creating a browser does not report it as created, and a
 * close request stays pending until FinishClose.
 */
#include "tests/support/engine_fake/fake_engine.h"

#include <glib.h>

#include <filesystem>
#include <system_error>

#include "platform/engine/engine_messages.h"

namespace kelvo::engine::fake {
namespace {

// Forwards to its browser and keeps no state of its own, so separate frame objects for one browser
// are interchangeable. The reference it holds keeps the browser alive.
class FakeMainFrame : public CefFrame {
 public:
  explicit FakeMainFrame(CefRefPtr<FakeBrowser> browser) : browser_(std::move(browser)) {}
  bool IsValid() override { return !browser_->closed; }
  bool IsMain() override { return true; }
  std::int64_t GetIdentifier() override { return browser_->GetIdentifier(); }
  CefString GetURL() override { return browser_->url; }
  CefRefPtr<ZurErudavu> GetBrowser() override { return browser_.get(); }
  void ExecuteJavaScript(const CefString& code, const CefString& url, int line) override {
    // Scripts are recorded in call order and not run.
    browser_->scripts.push_back({code.ToString(), url.ToString(), line});
  }
  void VisitDOM(CefRefPtr<CefDOMVisitor>) override {}
  CefRefPtr<CefV8Context> GetV8Context() override { return nullptr; }
  void LoadURL(const CefString& url) override {
    browser_->url = url.ToString();
    // A load brings back a renderer that RendererGone marked as dead, so messages can be sent
    // again.
    browser_->renderer_alive = true;
  }

 private:
  CefRefPtr<FakeBrowser> browser_;
  IMPLEMENT_REFCOUNTING(FakeMainFrame);
};

class FakeItem : public CefDownloadItem {
 public:
  FakeItem(std::string url, std::string name, CefNavigationInitiator initiator)
      : url_(std::move(url)), name_(std::move(name)), initiator_(std::move(initiator)) {}
  bool IsValid() override { return true; }
  CefString GetURL() override { return url_; }
  CefString GetOriginalUrl() override { return url_; }
  CefString GetSuggestedFileName() override { return name_; }
  CefString GetMimeType() override { return "application/octet-stream"; }
  std::int64_t GetTotalBytes() override { return 0; }
  CefNavigationInitiator GetInitiator() override { return initiator_; }

 private:
  std::string url_, name_;
  CefNavigationInitiator initiator_;
  IMPLEMENT_REFCOUNTING(FakeItem);
};

class FakeDownloadCallback : public CefBeforeDownloadCallback {
 public:
  // Keeps the path the client chose; it stays empty if the handler never continues the download.
  void Continue(const CefString& path, bool) override { path_ = path.ToString(); }
  std::string path_;
  IMPLEMENT_REFCOUNTING(FakeDownloadCallback);
};

class FakeDragData : public CefDragData {
 public:
  // One flag decides both answers: what is dragged is either a file or a link.
  explicit FakeDragData(bool file) : file_(file) {}
  bool IsFile() override { return file_; }
  bool IsLink() override { return !file_; }
  CefString GetLinkURL() override { return {}; }
  bool GetFileNames(std::vector<CefString>& names) override {
    names.clear();
    if (file_)
      names.emplace_back("/tmp/dropped.txt");
    return file_;
  }

 private:
  bool file_;
  IMPLEMENT_REFCOUNTING(FakeDragData);
};

class FakeMenuParams : public CefContextMenuParams {
 public:
  int GetXCoord() override { return 10; }
  int GetYCoord() override { return 10; }
  CefString GetLinkUrl() override { return {}; }
  CefString GetPageUrl() override { return {}; }
  IMPLEMENT_REFCOUNTING(FakeMenuParams);
};

class FakeMenuModel : public CefMenuModel {
 public:
  std::size_t GetCount() override { return count_; }
  bool Clear() override {
    count_ = 0;
    return true;
  }

 private:
  // Starts as a menu with entries, so a handler that calls Clear makes a visible difference in
  // GetCount.
  std::size_t count_ = 4;
  IMPLEMENT_REFCOUNTING(FakeMenuModel);
};

class FakeMenuCallback : public CefRunContextMenuCallback {
 public:
  void Continue(int, int) override {}
  void Cancel() override {}
  IMPLEMENT_REFCOUNTING(FakeMenuCallback);
};

// Has no fields; paths and pending callbacks live in FakeEngine, so Reset also resets what this
// manager reports.
class FakeCookieManager : public CefCookieManager {
 public:
  bool SetStoragePath(const CefString& path, bool, CefRefPtr<CefCompletionCallback> cb) override {
    FakeEngine::Get().storage_paths.push_back(path.ToString());
    // Browsers created from now on take this path as their storage; those already open keep
    // theirs.
    FakeEngine::Get().current_storage = path.ToString();
    if (cb)
      cb->OnComplete();
    return true;
  }
  CefString GetStoragePath() override { return FakeEngine::Get().current_storage; }
  bool ClearStoragePath(const CefString& path, CefRefPtr<CefCompletionCallback> cb) override {
    FakeEngine& engine = FakeEngine::Get();
    engine.cleared_paths.push_back(path.ToString());
    // The callback is queued even when it is to run at once, so both cases go through
    // FinishClears. With defer_clears set, it waits until the test calls that.
    engine.pending_clears.push_back(cb);
    if (!engine.defer_clears)
      engine.FinishClears();
    return true;
  }
  int GetBrowserCountForPath(const CefString& path) override {
    int n = 0;
    for (auto& b : FakeEngine::Get().browsers) {
      if (!b->closed && b->storage == path.ToString())
        ++n;
    }
    return n;
  }
  void DeleteStoragePath(const CefString& path) override {
    // A folder in use is only marked here. FinishClose removes it with its last open browser, and
    // a new browser on the same path takes the mark away.
    if (GetBrowserCountForPath(path) == 0) {
      std::error_code ignored;
      std::filesystem::remove_all(path.ToString(), ignored);
    } else {
      FakeEngine::Get().deletions_when_unused.push_back(path.ToString());
    }
  }
  bool FlushStore(CefRefPtr<CefCompletionCallback> cb) override {
    if (cb)
      cb->OnComplete();
    return true;
  }
  IMPLEMENT_REFCOUNTING(FakeCookieManager);
};

// Fetches one handler through a pointer to the CefClient getter. It gives null both when the
// browser has no client and when the client has no such handler, so callers need a single check.
template <typename Handler>
CefRefPtr<Handler> HandlerOf(FakeBrowser& b, CefRefPtr<Handler> (CefClient::*getter)()) {
  CefRefPtr<CefClient> client = b.client();
  return client ? (client.get()->*getter)() : nullptr;
}

}  // namespace

FakeBrowser::FakeBrowser(int id,
                         CefWindowInfo info,
                         CefRefPtr<CefClient> client,
                         std::string u,
                         std::string s)
    : window_info(std::move(info)),
      url(std::move(u)),
      storage(std::move(s)),
      id_(id),
      client_(std::move(client)) {}

CefRefPtr<CefFrame> FakeBrowser::GetMainFrame() {
  // Each call makes a new frame, so frames must be compared by identifier and not by pointer.
  return new FakeMainFrame(this);
}

bool FakeBrowser::SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) {
  // Fails once the browser is closed or its renderer gone, and for any target but the renderer; a
  // refused message is not recorded in `sent`.
  if (closed || !renderer_alive || target != PID_RENDERER || !message)
    return false;
  sent.push_back(message);
  return true;
}

void FakeBrowser::CloseBrowser(bool force_close) {
  if (closed)
    return;
  // Only notes the request; the browser stays open and counted until FinishClose. A forced request
  // is remembered even if an unforced one follows.
  close_requested = true;
  close_forced = close_forced || force_close;
}

FakeEngine& FakeEngine::Get() {
  static FakeEngine engine;  // one per test program, like the engine it stands for
  return engine;
}

// Puts the shared state back to its starting values, since the one instance outlives each test.
// Pending clear callbacks are dropped without being run.
void FakeEngine::Reset() {
  initialized = shut_down = fail_creation = false;
  settings = CefSettings();
  app = nullptr;
  engine_command_line = nullptr;
  browser_settings.clear();
  storage_paths.clear();
  deletions_when_unused.clear();
  cleared_paths.clear();
  pending_clears.clear();
  defer_clears = false;
  current_storage.clear();
  // In CEF, -1 means that this is the browser process and startup should go on; a test sets
  // another value to play a secondary process.
  execute_process_result = -1;
  browsers.clear();
}

// Closed browsers are found too, since closing does not take them off the list. The pointer is
// borrowed from the list and gives no reference.
FakeBrowser* FakeEngine::Find(int id) {
  for (auto& b : browsers) {
    if (b->GetIdentifier() == id)
      return b.get();
  }
  return nullptr;
}

void FakeEngine::AfterCreated(FakeBrowser& b) {
  if (auto h = HandlerOf(b, &CefClient::GetLifeSpanHandler))
    h->OnAfterCreated(&b);
}

void FakeEngine::LoadStart(FakeBrowser& b) {
  if (auto h = HandlerOf(b, &CefClient::GetLoadHandler))
    h->OnLoadStart(&b, b.GetMainFrame(), TT_EXPLICIT);
}

void FakeEngine::LoadEnd(FakeBrowser& b, int status) {
  if (auto h = HandlerOf(b, &CefClient::GetLoadHandler))
    h->OnLoadEnd(&b, b.GetMainFrame(), status);
}

void FakeEngine::LoadError(FakeBrowser& b,
                           cef_errorcode_t code,
                           const std::string& failed_url,
                           const CefNavigationInitiator& initiator) {
  if (auto h = HandlerOf(b, &CefClient::GetLoadHandler))
    h->OnLoadError(&b, b.GetMainFrame(), code, "error", failed_url, initiator);
}

void FakeEngine::Title(FakeBrowser& b, const std::string& title) {
  if (auto h = HandlerOf(b, &CefClient::GetDisplayHandler))
    h->OnTitleChange(&b, title);
}

void FakeEngine::Address(FakeBrowser& b, const std::string& url) {
  // The URL changes before the handler runs, so a handler that asks the frame sees the new
  // address.
  b.url = url;
  if (auto h = HandlerOf(b, &CefClient::GetDisplayHandler))
    h->OnAddressChange(&b, b.GetMainFrame(), url);
}

bool FakeEngine::Popup(FakeBrowser& b, const std::string& target_url, bool user_gesture) {
  auto h = HandlerOf(b, &CefClient::GetLifeSpanHandler);
  if (!h)
    return false;
  CefWindowInfo info;
  CefRefPtr<CefClient> client = b.client();
  CefBrowserSettings settings_copy;
  bool no_js = false;
  // In CEF, true means that the client blocked the popup. No browser is created in either case,
  // and what the handler writes to the window info, client or settings is dropped on return.
  return h->OnBeforePopup(&b, b.GetMainFrame(), target_url, "", WOD_NEW_FOREGROUND_TAB,
                          user_gesture, CefPopupFeatures(), info, client, settings_copy, &no_js);
}

std::string FakeEngine::Download(FakeBrowser& b,
                                 const std::string& url,
                                 const std::string& name,
                                 const CefNavigationInitiator& initiator) {
  auto h = HandlerOf(b, &CefClient::GetDownloadHandler);
  if (!h)
    return {};
  // Held here so that the callback is still alive when its path is read after the handler returns.
  // An empty result means no handler or no path chosen.
  CefRefPtr<FakeDownloadCallback> callback = new FakeDownloadCallback();
  h->OnBeforeDownload(&b, new FakeItem(url, name, initiator), name, callback.get());
  return callback->path_;
}

bool FakeEngine::PreKey(FakeBrowser& b, const CefKeyEvent& event) {
  auto h = HandlerOf(b, &CefClient::GetKeyboardHandler);
  bool shortcut = false;
  return h && h->OnPreKeyEvent(&b, event, nullptr, &shortcut);
}

bool FakeEngine::ContextMenu(FakeBrowser& b) {
  auto h = HandlerOf(b, &CefClient::GetContextMenuHandler);
  if (!h)
    return false;
  CefRefPtr<FakeMenuModel> model = new FakeMenuModel();
  CefRefPtr<FakeMenuParams> params = new FakeMenuParams();
  // The same model goes to both calls, in the engine's order, so entries the client clears in the
  // first are gone when the second decides whether it shows the menu itself.
  h->OnBeforeContextMenu(&b, b.GetMainFrame(), params.get(), model.get());
  return h->RunContextMenu(&b, b.GetMainFrame(), params.get(), model.get(), new FakeMenuCallback());
}

bool FakeEngine::DragEnter(FakeBrowser& b, bool is_file) {
  auto h = HandlerOf(b, &CefClient::GetDragHandler);
  return h && h->OnDragEnter(&b, new FakeDragData(is_file), DRAG_OPERATION_COPY);
}

void FakeEngine::FinishClears() {
  std::vector<CefRefPtr<CefCompletionCallback>> done;
  // Swapping first empties the queue, so a callback that starts another clear adds to a fresh list
  // and not to the one being walked.
  done.swap(pending_clears);
  for (auto& cb : done) {
    if (cb)
      cb->OnComplete();
  }
}

void FakeEngine::RendererGone(FakeBrowser& b, cef_termination_status_t status) {
  // Cleared before the handler is told, so a message sent from inside the handler already fails.
  b.renderer_alive = false;
  if (auto h = HandlerOf(b, &CefClient::GetRequestHandler))
    h->OnRenderProcessTerminated(&b, status);
}

bool FakeEngine::MessageFromRenderer(FakeBrowser& b,
                                     CefRefPtr<CefProcessMessage> message,
                                     const std::string& origin,
                                     std::int64_t frame_id) {
  CefRefPtr<CefClient> client = b.client();
  if (!client || !message)
    return false;
  CefRefPtr<CefProcessMessage> delivered = message;
  // With an origin or a frame id, the message is encoded and decoded again so that it carries
  // them. Without either, the caller's own object is delivered, with whatever origin it already
  // has.
  if (!origin.empty() || frame_id != 0) {
    // A new variant may carry a floating reference; sinking it makes the reference ours, to be
    // given back by the unref below.
    GVariant* wire = g_variant_ref_sink(EncodeProcessMessage(*message, origin, frame_id));
    delivered = DecodeProcessMessage(wire);
    g_variant_unref(wire);
  }
  return client->OnProcessMessageReceived(&b, PID_RENDERER, delivered);
}

bool FakeEngine::FinishClose(FakeBrowser& b) {
  auto h = HandlerOf(b, &CefClient::GetLifeSpanHandler);
  // A true answer from DoClose stops the close: the browser stays open, and true is returned. The
  // test may call again later.
  if (h && h->DoClose(&b))
    return true;
  // Set before the count below, so that this browser no longer counts as a user of its folder.
  b.closed = true;
  // As in the engine: a folder marked for deletion goes with its last browser.
  std::vector<std::string>& marked = deletions_when_unused;
  // With two browsers on a marked folder, closing the first takes the mark off, counts one left
  // and puts it back; closing the second counts 0 and removes the folder.
  if (std::erase(marked, b.storage) > 0) {
    if (CefCookieManager::GetGlobalManager(nullptr)->GetBrowserCountForPath(b.storage) == 0) {
      std::error_code ignored;
      std::filesystem::remove_all(b.storage, ignored);
    } else {
      marked.push_back(b.storage);
    }
  }
  // Comes last, so the client sees the browser already closed and an unused marked folder already
  // handled.
  if (h)
    h->OnBeforeClose(&b);
  return false;
}

// Builds a message with a name, origin and frame id but no arguments. It takes the trip through
// the wire form because the origin and frame id are given to the encoder, not to Create.
CefRefPtr<CefProcessMessage> MessageFrom(const std::string& name,
                                         const std::string& origin,
                                         std::int64_t frame_id) {
  CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create(name);
  GVariant* wire = g_variant_ref_sink(EncodeProcessMessage(*m, origin, frame_id));
  CefRefPtr<CefProcessMessage> out = DecodeProcessMessage(wire);
  g_variant_unref(wire);
  return out;
}

}  // namespace kelvo::engine::fake

using kelvo::engine::fake::FakeEngine;

void CefEnableHighDPISupport() {}

int CefExecuteProcess(const CefMainArgs&, CefRefPtr<CefApp>, void*) {
  return FakeEngine::Get().execute_process_result;
}

bool CefInitialize(const CefMainArgs&, const CefSettings& settings, CefRefPtr<CefApp> app, void*) {
  FakeEngine& e = FakeEngine::Get();
  // A second call fails until Reset, even after CefShutdown, which leaves `initialized` set.
  if (e.initialized)
    return false;
  e.initialized = true;
  e.settings = settings;
  e.app = app;
  // Created before the app's hook runs, so the switches the app adds there can be read back
  // through CefGetEngineCommandLine.
  e.engine_command_line = CefCommandLine::CreateCommandLine();
  if (app)
    app->OnBeforeCommandLineProcessing(CefString(), e.engine_command_line);
  return true;
}

void CefShutdown() {
  FakeEngine::Get().shut_down = true;
}
void CefRunMessageLoop() {}
void CefQuitMessageLoop() {}
void CefDoMessageLoopWork() {}
CefRefPtr<CefCommandLine> CefGetEngineCommandLine() {
  return FakeEngine::Get().engine_command_line;
}

int ZurErudavuHost::GetBrowserCount() {
  int open = 0;
  for (const auto& b : FakeEngine::Get().browsers)
    open += b->closed ? 0 : 1;
  return open;
}

bool ZurErudavuHost::CreateBrowser(const CefWindowInfo& info,
                                   CefRefPtr<CefClient> client,
                                   const CefString& url,
                                   const CefBrowserSettings& settings,
                                   CefRefPtr<CefRequestContext> context) {
  // The returned reference can be dropped, because the engine's list keeps the browser alive.
  return CreateBrowserSync(info, client, url, settings, context) != nullptr;
}

CefRefPtr<ZurErudavu> ZurErudavuHost::CreateBrowserSync(const CefWindowInfo& info,
                                                        CefRefPtr<CefClient> client,
                                                        const CefString& url,
                                                        const CefBrowserSettings& settings,
                                                        CefRefPtr<CefRequestContext>) {
  FakeEngine& e = FakeEngine::Get();
  // Recorded before the failure check, so refused attempts leave their settings as well; this list
  // can therefore be longer than `browsers`.
  e.browser_settings.push_back(settings);
  if (e.fail_creation)
    return nullptr;
  // Ids count up from 1, and closed browsers stay in the list, so a third browser gets 3 even if
  // the first has closed. The storage path is fixed here from the one current now.
  CefRefPtr<kelvo::engine::fake::FakeBrowser> b = new kelvo::engine::fake::FakeBrowser(
      static_cast<int>(e.browsers.size()) + 1, info, client, url.ToString(), e.current_storage);
  e.browsers.push_back(b);
  std::erase(e.deletions_when_unused, e.current_storage);  // the folder is used again
  return b.get();
}

CefRefPtr<CefCookieManager> CefCookieManager::GetGlobalManager(
    CefRefPtr<CefCompletionCallback> cb) {
  static CefCookieManager* manager = [] {
    auto* m = new kelvo::engine::fake::FakeCookieManager();
    // This extra reference is never given back, so the shared manager survives callers that
    // release theirs.
    m->AddRef();
    return m;
  }();
  if (cb)
    cb->OnComplete();
  return manager;
}
