// The browser process's engine state between CefInitialize and CefShutdown. Main thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/engine/browser/browser_query_service.h"
#include "platform/engine/browser/connect_proxy.h"
#include "platform/engine/browser/storage_registry.h"
#include "platform/engine/browser/tls_check_service.h"
#include "platform/engine/browser/tls_trust.h"
#include "platform/engine/cef_app.h"
#include "platform/win/desktop/audio_session.h"

namespace kelvo::engine {

class BrowserImpl;

class EngineRuntime {
 public:
  // Null outside CefInitialize .. CefShutdown.
  static EngineRuntime* Get();

  EngineRuntime(const CefSettings& settings,
                CefRefPtr<CefApp> app,
                CefRefPtr<CefCommandLine> command_line);
  ~EngineRuntime();
  EngineRuntime(const EngineRuntime&) = delete;
  EngineRuntime& operator=(const EngineRuntime&) = delete;

  const CefSettings& settings() const { return settings_; }
  CefRefPtr<CefCommandLine> command_line() const { return command_line_; }
  CefRefPtr<CefApp> app() const { return app_; }
  StorageRegistry& storage() { return storage_; }
  TlsTrust& tls() { return tls_; }
  // Where web processes ask before a request to an https host; "" when they need not ask.
  const std::string& tls_check_socket() const { return tls_check_.socket_path(); }
  const std::string& browser_query_socket() const { return browser_query_.socket_path(); }
  // The proxy every context's https and wss loads go through; "" when they go direct.
  const std::string& connect_proxy_uri() const { return connect_proxy_.uri(); }
  std::size_t open_proxy_tunnels() const { return connect_proxy_.open_tunnels(); }
  // Why the tunnel of a secure load to `url` could not be made (see ConnectProxy::LastFailure);
  // false when it knows of nothing.
  bool TunnelFailure(const std::string& url, GQuark* domain, int* code) const;

  // Calls `done` once the certificate of https host `host`:`port` was looked at and, when the
  // bundle vouches for it, every web context accepts it in the network process; at once when the
  // host was looked at before.
  void CheckTlsHost(const std::string& host, int port, std::function<void()> done);
  // Starts that check for an https `url` not looked at yet, so that it runs while the browser's
  // web process starts rather than after it asked.
  void StartTlsCheck(const std::string& url);
  // The request lines ("host port", see TlsTrust::RequestLine) whose outcome `context`'s network
  // process confirmed to have in force.
  static std::vector<std::string> HostsInForce(WebKitWebContext* context);

  // The storage folder new browsers take (CefCookieManager::SetStoragePath).
  const std::string& current_storage() const { return current_storage_; }
  void set_current_storage(std::string folder) { current_storage_ = std::move(folder); }

  // The engine holds every open browser until it closed, whoever else lets go of it.
  void AddBrowser(BrowserImpl* browser);
  void RemoveBrowser(BrowserImpl* browser);
  BrowserImpl* FindBrowser(WebKitWebView* view) const;

  bool muted() const { return muted_; }
  int browser_count() const { return static_cast<int>(browsers_.size()); }

  // While the engine empties a storage folder, browsers made for it wait with their first load,
  // so the clear never takes what they store.
  void BeginClear(const std::string& folder) { ++clearing_[folder]; }
  void EndClear(const std::string& folder);
  bool IsClearing(const std::string& folder) const { return clearing_.contains(folder); }
  void DeferLoad(BrowserImpl* browser, std::string url);

  // For the engine's own tests: every storage clear waits this long before it starts (0, the
  // default: none), so that what a clear could take from a browser made meanwhile shows.
  guint storage_clear_delay_for_testing() const { return storage_clear_delay_ms_; }
  void set_storage_clear_delay_for_testing(guint ms) { storage_clear_delay_ms_ = ms; }

 private:
  static void SetUpContext(WebKitWebContext* context, const std::string& folder);
  // Sends the context's https and wss loads through the tunnel, or every load the desktop's way.
  void ApplyNetworkProxy(WebKitWebContext* context);
  static void OnDesktopProxyKnown(GObject* source, GAsyncResult* result, gpointer);
  void ApplyMute(bool muted);
  // Calls `done` once the network process of every context that has not confirmed `line`
  // handled every message sent to it before; at once when all of them confirmed it.
  void CatchUpWhereMissing(const std::string& line, std::function<void()> done);
  static constexpr char kHostsInForceKey[] = "kelvo-tls-hosts-in-force";
  static constexpr char kTunnelledKey[] = "kelvo-tunnelled";

  CefSettings settings_;
  CefRefPtr<CefApp> app_;
  CefRefPtr<CefCommandLine> command_line_;
  std::string extension_directory_;
  StorageRegistry storage_;
  TlsTrust tls_;
  TlsCheckService tls_check_;
  BrowserQueryService browser_query_;
  // Every https and wss load of every context passes it, so none skips the trust decision.
  ConnectProxy connect_proxy_;
  bool tunnel_secure_loads_ = false;
  bool direct_only_ = false;              // the "no-proxy-server" switch
  GCancellable* proxy_lookup_ = nullptr;  // the desktop's proxy for plain loads, asked at start
  std::string current_storage_;
  std::map<BrowserImpl*, CefRefPtr<BrowserImpl>> browsers_;
  std::map<std::string, int> clearing_;  // folder -> clears in flight
  std::vector<std::pair<CefRefPtr<BrowserImpl>, std::string>> deferred_loads_;
  bool muted_ = false;
  guint storage_clear_delay_ms_ = 0;
  kelvo::win::ProcessAudioSession::Subscription mute_subscription_;
};

// The folder of the running executable ("/proc/self/exe"'s folder).
std::string ExecutableDirectory();

}  // namespace kelvo::engine
