#include "platform/engine/browser/engine_runtime.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <climits>
#include <memory>
#include <set>
#include <vector>

#include "platform/engine/browser/browser_impl.h"
#include "platform/engine/browser/callback_queue.h"
#include "platform/engine/engine_messages.h"
#include "platform/engine/origin.h"

namespace kelvo::engine {
namespace {

EngineRuntime* g_runtime = nullptr;  // the engine of this process, between init and shut-down
GMainLoop* g_loop = nullptr;         // CefRunMessageLoop's loop while it runs

// --- Downloads: reported to the client, saved only when it continues them ---

class DownloadItemImpl : public CefDownloadItem {
 public:
  DownloadItemImpl(std::string url,
                   std::string name,
                   std::string mime,
                   std::int64_t total,
                   CefNavigationInitiator initiator)
      : url_(std::move(url)),
        name_(std::move(name)),
        mime_(std::move(mime)),
        total_(total),
        initiator_(std::move(initiator)) {}
  bool IsValid() override { return true; }
  CefString GetURL() override { return url_; }
  CefString GetOriginalUrl() override { return url_; }
  CefString GetSuggestedFileName() override { return name_; }
  CefString GetMimeType() override { return mime_; }
  std::int64_t GetTotalBytes() override { return total_; }
  CefNavigationInitiator GetInitiator() override { return initiator_; }

 private:
  std::string url_, name_, mime_;
  std::int64_t total_;
  CefNavigationInitiator initiator_;
  IMPLEMENT_REFCOUNTING(DownloadItemImpl);
};

// Marks a download that the client has continued and carries its target path. OnDecideDestination
// tells the two kinds of download apart by whether this data is present.
constexpr char kAllowedDownloadKey[] = "kelvo-download-path";

// Given to the client with a download that has already been cancelled, so continuing means
// fetching the same URL again as a new download. The counted reference keeps the browser object
// alive for as long as the client holds this callback, though its view may be gone by then.
class DownloadCallbackImpl : public CefBeforeDownloadCallback {
 public:
  DownloadCallbackImpl(CefRefPtr<BrowserImpl> browser, std::string url)
      : browser_(std::move(browser)), url_(std::move(url)) {}
  void Continue(const CefString& download_path, bool) override {
    // An empty path or a missing view returns before used_ is set, so a later call with a proper
    // path can still succeed. Once a download has started, further calls do nothing.
    if (used_ || !browser_->view() || download_path.empty())
      return;
    used_ = true;
    WebKitDownload* download = webkit_web_view_download_uri(browser_->view(), url_.c_str());
    // The download owns this copy of the path and frees it with itself. It has to be attached
    // before "decide-destination" fires, or the download would be reported to the client a second
    // time and cancelled.
    g_object_set_data_full(G_OBJECT(download), kAllowedDownloadKey,
                           g_strdup(download_path.ToString().c_str()), g_free);
    // webkit_web_view_download_uri hands its caller a reference; WebKit keeps its own while the
    // download runs.
    g_object_unref(download);
  }

 private:
  CefRefPtr<BrowserImpl> browser_;
  std::string url_;
  bool used_ = false;
  IMPLEMENT_REFCOUNTING(DownloadCallbackImpl);
};

gboolean OnDecideDestination(WebKitDownload* download, gchar* suggested, gpointer) {
  if (const auto* path =
          static_cast<const char*>(g_object_get_data(G_OBJECT(download), kAllowedDownloadKey))) {
    gchar* uri = g_filename_to_uri(path, nullptr, nullptr);
    if (uri)
      webkit_download_set_destination(download, uri);
    g_free(uri);
    if (!uri)
      webkit_download_cancel(download);
    return TRUE;
  }
  // Not continued by the client: nothing is written. Report and stop.
  WebKitURIResponse* response = webkit_download_get_response(download);
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* url = request ? webkit_uri_request_get_uri(request) : nullptr;
  const char* mime = response ? webkit_uri_response_get_mime_type(response) : nullptr;
  const auto total =
      response ? static_cast<std::int64_t>(webkit_uri_response_get_content_length(response)) : 0;
  WebKitWebView* view = webkit_download_get_web_view(download);
  webkit_download_cancel(download);
  EngineRuntime* runtime = EngineRuntime::Get();
  BrowserImpl* browser = runtime && view ? runtime->FindBrowser(view) : nullptr;
  if (!browser || !browser->client())
    return TRUE;
  CefRefPtr<BrowserImpl> self(browser);
  CefRefPtr<DownloadItemImpl> item =
      new DownloadItemImpl(url ? url : "", suggested ? suggested : "", mime ? mime : "", total,
                           browser->asks().Find(url ? url : ""));
  QueueOnMainLoop([self, item] {
    CefRefPtr<CefDownloadHandler> h = self->client()->GetDownloadHandler();
    if (h) {
      h->OnBeforeDownload(self.get(), item.get(), item->GetSuggestedFileName(),
                          new DownloadCallbackImpl(self, item->GetURL().ToString()));
    }
  });
  return TRUE;
}

// Fires for downloads that pages start and for those that Continue starts, which is how both reach
// OnDecideDestination.
void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(OnDecideDestination), nullptr);
}

void OnInitializeWebExtensions(WebKitWebContext* context, gpointer) {
  EngineRuntime* runtime = EngineRuntime::Get();
  if (!runtime)
    return;
  std::string directory = runtime->settings().web_extension_directory.ToString();
  if (directory.empty())
    directory = ExecutableDirectory() + "/webext";
  webkit_web_context_set_web_extensions_directory(context, directory.c_str());
  // The application may add switches for its web processes, as it would for an engine child
  // process: the renderer application gets this command line.
  CefRefPtr<CefCommandLine> command_line = runtime->command_line()->Copy();
  if (CefRefPtr<CefApp> app = runtime->app()) {
    if (CefRefPtr<ZurErudavuProcessHandler> handler = app->GetBrowserProcessHandler())
      handler->OnBeforeChildProcessLaunch(command_line);
  }
  std::vector<CefString> argv;
  command_line->GetArgv(argv);
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
  for (const auto& a : argv)
    g_variant_builder_add(&builder, "s", a.ToString().c_str());
  // Hosts whose outcome this context's network process has confirmed: its new web process need
  // not ask about them again.
  GVariantBuilder hosts;
  g_variant_builder_init(&hosts, G_VARIANT_TYPE("as"));
  for (const std::string& line : EngineRuntime::HostsInForce(context))
    g_variant_builder_add(&hosts, "s", line.c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(
      context, g_variant_new(kExtensionInitType, &builder, runtime->tls_check_socket().c_str(),
                             &hosts, runtime->browser_query_socket().c_str()));
}

}  // namespace

// Gives the folder of the running program without a trailing slash: "/opt/app/run" gives
// "/opt/app", while "/run" gives "/" because the root must keep its slash. If the link cannot be
// read, the result is ".".
std::string ExecutableDirectory() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (n <= 0)
    return ".";
  // readlink does not end the text with a zero byte, so the length has to come from its return
  // value.
  std::string path(buffer, static_cast<std::size_t>(n));
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

// Null before CefInitialize, and also while the constructor or destructor runs: the pointer is set
// after construction and cleared before deletion.
EngineRuntime* EngineRuntime::Get() {
  return g_runtime;
}

EngineRuntime::EngineRuntime(const CefSettings& settings,
                             CefRefPtr<CefApp> app,
                             CefRefPtr<CefCommandLine> command_line)
    : settings_(settings),
      app_(std::move(app)),
      command_line_(std::move(command_line)),
      tls_check_([](const std::string& host, int port, std::function<void()> done) {
        if (EngineRuntime* runtime = Get())
          runtime->CheckTlsHost(host, port, std::move(done));
        else
          done();
      }),
      connect_proxy_([](const std::string& host, int port, std::function<void()> done) {
        if (EngineRuntime* runtime = Get())
          runtime->CheckTlsHost(host, port, std::move(done));
        else
          done();
      }) {
  std::string bundle = settings.ca_bundle_path.ToString();
  if (bundle.empty())
    bundle = ExecutableDirectory() + "/curl-ca-bundle.crt";
  tls_.Load(bundle);
  tls_.SetAllowSink([this](GTlsCertificate* certificate, const std::string& host) {
    storage_.ForEachContext([&](WebKitWebContext* context) {
      webkit_web_context_allow_tls_certificate_for_host(context, certificate, host.c_str());
    });
  });
  // "no-proxy-server": every load goes direct, whatever proxy the desktop has.
  direct_only_ = command_line_ && command_line_->HasSwitch("no-proxy-server");
  connect_proxy_.set_direct(direct_only_);
  tls_.set_direct(direct_only_);
  // Web processes ask before their requests only when there is a bundle to look with.
  if (tls_.loaded()) {
    tls_check_.Start();
    tunnel_secure_loads_ = connect_proxy_.Start();
  }
  if (tunnel_secure_loads_ && !direct_only_) {
    // Only secure loads take the tunnel; plain ones would then go direct, past a proxy the
    // desktop may have set for them. Such a desktop keeps its proxy for every load (its secure
    // loads then pass the hold of their web process alone, as before).
    proxy_lookup_ = g_cancellable_new();
    g_proxy_resolver_lookup_async(g_proxy_resolver_get_default(), "http://kelvo.invalid/",
                                  proxy_lookup_, OnDesktopProxyKnown, nullptr);
  }
  browser_query_.Start();
  storage_.SetContextSetup(&EngineRuntime::SetUpContext);
  muted_ = kelvo::win::ProcessAudioSession::GetMute();
  mute_subscription_ =
      kelvo::win::ProcessAudioSession::Subscribe([this](bool muted) { ApplyMute(muted); });
}

EngineRuntime::~EngineRuntime() {
  if (proxy_lookup_) {
    g_cancellable_cancel(proxy_lookup_);
    g_object_unref(proxy_lookup_);
  }
  mute_subscription_.Reset();
  // Browsers still open at shut-down go without callbacks.
  std::vector<CefRefPtr<BrowserImpl>> open;
  for (const auto& entry : browsers_)
    open.push_back(entry.second);
  for (auto& b : open)
    b->DestroyNow();
  storage_.Clear();
}

// The map holds a counted reference under the raw pointer, so a browser stays alive at least until
// RemoveBrowser.
void EngineRuntime::AddBrowser(BrowserImpl* browser) {
  browsers_[browser] = browser;
}

void EngineRuntime::RemoveBrowser(BrowserImpl* browser) {
  auto it = browsers_.find(browser);
  if (it == browsers_.end())
    return;
  // This may be the last reference: let go of it after the map no longer names the browser.
  CefRefPtr<BrowserImpl> keep = std::move(it->second);
  browsers_.erase(it);
}

// Calls done once the outcome for this host and port is known and the present contexts have
// confirmed it. A host not yet looked at is probed first; both ways then end in
// CatchUpWhereMissing, which may call done at once.
void EngineRuntime::CheckTlsHost(const std::string& host, int port, std::function<void()> done) {
  const std::string line = TlsTrust::RequestLine(host, port);
  if (!tls_.NeedsProbe(host, port)) {
    // Looked at before: only contexts that have not yet confirmed the outcome need the round trip.
    CatchUpWhereMissing(line, std::move(done));
    return;
  }
  tls_.Probe(host, port, [line, done = std::move(done)]() mutable {
    if (EngineRuntime* runtime = Get())
      runtime->CatchUpWhereMissing(line, std::move(done));
    else
      done();
  });
}

// Gives the look at a host a head start before its page is loaded; nothing waits for the result.
// URLs other than https and hosts already looked at are left alone.
void EngineRuntime::StartTlsCheck(const std::string& url) {
  const Origin origin = Origin::FromUrl(url.c_str());
  if (origin.scheme() != "https")
    return;
  std::string host = origin.host();
  // An IPv6 host carries brackets in a URL but is looked at without them: "[::1]" has five
  // characters, and the three from index 1 give "::1".
  if (host.starts_with('['))
    host = host.substr(1, host.size() - 2);
  if (tls_.NeedsProbe(host, origin.port()))
    CheckTlsHost(host, origin.port(), [] {});
}

bool EngineRuntime::TunnelFailure(const std::string& url, GQuark* domain, int* code) const {
  const Origin origin = Origin::FromUrl(url.c_str());
  if (origin.scheme() != "https" && origin.scheme() != "wss")
    return false;
  std::string host = origin.host();
  if (host.starts_with('['))
    host = host.substr(1, host.size() - 2);
  return connect_proxy_.LastFailure(host, origin.port(), domain, code);
}

std::vector<std::string> EngineRuntime::HostsInForce(WebKitWebContext* context) {
  const auto* in_force = static_cast<const std::set<std::string>*>(
      g_object_get_data(G_OBJECT(context), kHostsInForceKey));
  return in_force ? std::vector<std::string>(in_force->begin(), in_force->end())
                  : std::vector<std::string>();
}

void EngineRuntime::CatchUpWhereMissing(const std::string& line, std::function<void()> done) {
  // A certificate accepted for a host travels to the network process as a message with no answer.
  // A fetch of website data travels the same way after it and is answered only once the network
  // process handled it, so by its answer every acceptance sent before is in force for any request
  // sent later. A context that already confirmed the host this way needs no second round trip.
  std::vector<WebKitWebContext*> contexts;
  storage_.ForEachContext([&](WebKitWebContext* context) {
    const auto* in_force = static_cast<const std::set<std::string>*>(
        g_object_get_data(G_OBJECT(context), kHostsInForceKey));
    if (!in_force || !in_force->contains(line))
      contexts.push_back(context);
  });
  if (contexts.empty()) {
    done();
    return;
  }
  // Shared by the round trips of one call. If two of three contexts lack the line, left starts at
  // 2 and done runs when the second answer arrives.
  struct Wait {
    int left = 0;
    std::function<void()> done;
  };
  struct Trip {
    std::shared_ptr<Wait> wait;
    WebKitWebContext* context;         // counted reference
    std::vector<std::string> settled;  // looked at, and accepted where vouched, before the fetch
  };
  auto wait = std::make_shared<Wait>(Wait{static_cast<int>(contexts.size()), std::move(done)});
  // Taken before the fetches are sent, because an answer vouches only for acceptances sent ahead
  // of it. It covers the other settled hosts as well, so one trip can spare later ones.
  const std::vector<std::string> settled = tls_.SettledRequestLines();
  for (WebKitWebContext* context : contexts) {
    webkit_website_data_manager_fetch(
        webkit_web_context_get_website_data_manager(context), WEBKIT_WEBSITE_DATA_HSTS_CACHE,
        nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Trip> trip(static_cast<Trip*>(data));
          GList* found = webkit_website_data_manager_fetch_finish(
              WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
          // The website data itself is not used; the arrival of the answer is what counts.
          g_list_free_full(found, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
          auto* in_force = static_cast<std::set<std::string>*>(
              g_object_get_data(G_OBJECT(trip->context), kHostsInForceKey));
          if (!in_force) {
            in_force = new std::set<std::string>();
            // The set belongs to the context and is deleted with it, so a new context starts with
            // nothing confirmed.
            g_object_set_data_full(
                G_OBJECT(trip->context), kHostsInForceKey, in_force,
                [](gpointer p) { delete static_cast<std::set<std::string>*>(p); });
          }
          in_force->insert(trip->settled.begin(), trip->settled.end());
          // Releases the reference taken when the trip was created, after the set has been
          // updated, since this may be the last one and would free the set too.
          g_object_unref(trip->context);
          if (--trip->wait->left == 0)
            trip->wait->done();
        },
        new Trip{wait, WEBKIT_WEB_CONTEXT(g_object_ref(context)), settled});
  }
}

// Holds a load back until EndClear finishes the last clear of the browser's storage folder, so
// that the page does not start on data about to be deleted.
void EngineRuntime::DeferLoad(BrowserImpl* browser, std::string url) {
  deferred_loads_.emplace_back(browser, std::move(url));
}

void EngineRuntime::EndClear(const std::string& folder) {
  auto it = clearing_.find(folder);
  if (it == clearing_.end() || --it->second > 0)
    return;
  clearing_.erase(it);
  std::vector<std::pair<CefRefPtr<BrowserImpl>, std::string>> ready;
  std::erase_if(deferred_loads_, [&](auto& entry) {
    if (entry.first->storage_folder() != folder)
      return false;
    ready.push_back(std::move(entry));
    return true;
  });
  for (auto& [browser, url] : ready) {
    if (browser->view())
      browser->LoadUriForClient(url);
  }
}

// The view must not be null, as that would match a browser whose view() is null;
// OnDecideDestination checks for this first.
BrowserImpl* EngineRuntime::FindBrowser(WebKitWebView* view) const {
  for (const auto& [b, ref] : browsers_) {
    if (b->view() == view)
      return b;
  }
  return nullptr;
}

void EngineRuntime::ApplyMute(bool muted) {
  muted_ = muted;
  for (const auto& [b, ref] : browsers_)
    b->ApplyProcessMute(muted);
}

void EngineRuntime::ApplyNetworkProxy(WebKitWebContext* context) {
  WebKitWebsiteDataManager* manager = webkit_web_context_get_website_data_manager(context);
  if (!tunnel_secure_loads_ && direct_only_) {
    webkit_website_data_manager_set_network_proxy_settings(
        manager, WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
    return;
  }
  if (!tunnel_secure_loads_) {
    // Only a context that took the tunnel is told: the others have the desktop's way already.
    if (g_object_get_data(G_OBJECT(context), kTunnelledKey)) {
      g_object_set_data(G_OBJECT(context), kTunnelledKey, nullptr);
      webkit_website_data_manager_set_network_proxy_settings(
          manager, WEBKIT_NETWORK_PROXY_MODE_DEFAULT, nullptr);
    }
    return;
  }
  g_object_set_data(G_OBJECT(context), kTunnelledKey, GINT_TO_POINTER(1));
  // Secure loads only: plain ones need no trust decision and go direct (the desktop's proxy for
  // them, if any, made the tunnel step aside, see OnDesktopProxyKnown).
  WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(nullptr, nullptr);
  for (const char* scheme : {"https", "wss"})
    webkit_network_proxy_settings_add_proxy_for_scheme(proxy, scheme, connect_proxy_.uri().c_str());
  webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                         proxy);
  webkit_network_proxy_settings_free(proxy);
}

void EngineRuntime::OnDesktopProxyKnown(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  gchar** proxies = g_proxy_resolver_lookup_finish(G_PROXY_RESOLVER(source), result, &error);
  const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  g_clear_error(&error);
  const bool direct = proxies && proxies[0] && g_str_equal(proxies[0], "direct://") && !proxies[1];
  g_strfreev(proxies);
  EngineRuntime* runtime = Get();
  // A failed lookup says nothing of a proxy: the tunnel stays.
  if (cancelled || !runtime || !proxies || direct)
    return;
  runtime->tunnel_secure_loads_ = false;
  runtime->storage_.ForEachContext(
      [runtime](WebKitWebContext* context) { runtime->ApplyNetworkProxy(context); });
}

void EngineRuntime::SetUpContext(WebKitWebContext* context, const std::string&) {
  EngineRuntime* runtime = Get();
  g_signal_connect(context, "initialize-web-extensions", G_CALLBACK(OnInitializeWebExtensions),
                   nullptr);
  g_signal_connect(context, "download-started", G_CALLBACK(OnDownloadStarted), nullptr);
  webkit_website_data_manager_set_tls_errors_policy(
      webkit_web_context_get_website_data_manager(context), WEBKIT_TLS_ERRORS_POLICY_FAIL);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_WEB_BROWSER);
  if (runtime)
    runtime->ApplyNetworkProxy(context);
  // Hosts the bundle vouched for before this context existed pass from its first request.
  if (runtime) {
    runtime->tls().ForEachAllowed([context](GTlsCertificate* certificate, const std::string& host) {
      webkit_web_context_allow_tls_certificate_for_host(context, certificate, host.c_str());
    });
  }
  if (runtime && !runtime->settings().no_sandbox) {
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    std::string directory = runtime->settings().web_extension_directory.ToString();
    if (directory.empty())
      directory = ExecutableDirectory() + "/webext";
    webkit_web_context_add_path_to_sandbox(context, directory.c_str(), TRUE);
    // The socket on which web processes ask before their https requests.
    if (!runtime->tls_check_.folder().empty())
      webkit_web_context_add_path_to_sandbox(context, runtime->tls_check_.folder().c_str(), FALSE);
    // The socket on which web processes ask what only this process can answer.
    if (!runtime->browser_query_.folder().empty())
      webkit_web_context_add_path_to_sandbox(context, runtime->browser_query_.folder().c_str(),
                                             FALSE);
    // The renderer side's own files, read and write; a folder that does not exist would keep
    // the web process from starting at all.
    for (const auto& entry : runtime->settings().web_process_paths) {
      const std::string path = entry.ToString();
      if (path.starts_with('/') && g_file_test(path.c_str(), G_FILE_TEST_IS_DIR))
        webkit_web_context_add_path_to_sandbox(context, path.c_str(), FALSE);
    }
  }
}

}  // namespace kelvo::engine

using kelvo::engine::EngineRuntime;
using kelvo::engine::g_loop;
using kelvo::engine::g_runtime;

void CefEnableHighDPISupport() {}

// By CEF's convention, -1 tells the program to carry on as the main process, while zero or more is
// an exit code. WebKit starts its own web processes, so a call with a "type" switch has no work to
// do here and gets 0.
int CefExecuteProcess(const CefMainArgs&, CefRefPtr<CefApp>, void*) {
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
  return command_line->HasSwitch("type") ? 0 : -1;
}

bool CefInitialize(const CefMainArgs&,
                   const CefSettings& settings,
                   CefRefPtr<CefApp> application,
                   void*) {
  if (g_runtime)
    return false;
  if (!gtk_init_check(nullptr, nullptr))
    return false;
  // The application edits a copy, so its switches reach the engine and its web processes without
  // changing the global command line.
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine()->Copy();
  if (application)
    application->OnBeforeCommandLineProcessing(CefString(), command_line);
  g_runtime = new EngineRuntime(settings, application, command_line);
  if (application) {
    if (CefRefPtr<ZurErudavuProcessHandler> handler = application->GetBrowserProcessHandler()) {
      // Queued so that the client hears of it once the main loop runs, not inside its own call to
      // CefInitialize.
      kelvo::engine::QueueOnMainLoop([handler] { handler->OnContextInitialized(); });
    }
  }
  return true;
}

void CefShutdown() {
  if (!g_runtime)
    return;
  // Callbacks still queued are dropped: none may run inside the client's call.
  kelvo::engine::DiscardMainLoopQueue();
  // The global is cleared before the destructor runs, so code called during the teardown finds no
  // runtime instead of a half-destroyed one.
  delete std::exchange(g_runtime, nullptr);
  // Tearing down the browsers may have queued further callbacks, and these are dropped too.
  kelvo::engine::DiscardMainLoopQueue();
}

void CefRunMessageLoop() {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_loop = loop;
  g_main_loop_run(loop);
  g_loop = nullptr;
  g_main_loop_unref(loop);
}

// Does nothing when CefRunMessageLoop is not running, as in a program that drives the engine
// through CefDoMessageLoopWork.
void CefQuitMessageLoop() {
  if (g_loop)
    g_main_loop_quit(g_loop);
}

// Makes one pass over the default context and returns at once if nothing is ready. One dispatch of
// the callback queue runs at most 64 tasks, so a long queue needs several calls.
void CefDoMessageLoopWork() {
  g_main_context_iteration(nullptr, FALSE);
}

// Returns the engine's own line, with the switches the application added, or null while no engine
// is running.
CefRefPtr<CefCommandLine> CefGetEngineCommandLine() {
  return g_runtime ? g_runtime->command_line() : nullptr;
}

int ZurErudavuHost::GetBrowserCount() {
  return g_runtime ? g_runtime->browser_count() : 0;
}

// Reports only whether a browser was made; the request context is ignored. CreateBrowserSync
// creates one the same way but hands it to the caller.
bool ZurErudavuHost::CreateBrowser(const CefWindowInfo& window_info,
                                   CefRefPtr<CefClient> client,
                                   const CefString& url,
                                   const CefBrowserSettings& settings,
                                   CefRefPtr<CefRequestContext>) {
  return kelvo::engine::BrowserImpl::Create(window_info, client, url.ToString(), settings) !=
         nullptr;
}

CefRefPtr<ZurErudavu> ZurErudavuHost::CreateBrowserSync(const CefWindowInfo& window_info,
                                                        CefRefPtr<CefClient> client,
                                                        const CefString& url,
                                                        const CefBrowserSettings& settings,
                                                        CefRefPtr<CefRequestContext>) {
  CefRefPtr<kelvo::engine::BrowserImpl> browser =
      kelvo::engine::BrowserImpl::Create(window_info, client, url.ToString(), settings);
  return browser ? CefRefPtr<ZurErudavu>(static_cast<ZurErudavu*>(browser.get())) : nullptr;
}
