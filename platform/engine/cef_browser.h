// Browsers, their hosts and their frames.
//
// In the browser process a ZurErudavu is a WebKit web view inside a child window of the
// Windows-API layer; in a web process it is that view's page. Main thread (browser process) or
// render thread (web process) only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/cef_base.h"
#include "platform/engine/cef_dom.h"
#include "platform/engine/cef_process_message.h"
#include "platform/engine/cef_types.h"
#include "platform/engine/cef_v8.h"

class ZurErudavu;
class ZurErudavuHost;
class CefClient;
class CefRequestContext;

class CefFrame : public CefBaseRefCounted {
 public:
  virtual bool IsValid() = 0;
  virtual bool IsMain() = 0;
  virtual std::int64_t GetIdentifier() = 0;
  // The address the frame last loaded or tried to load.
  virtual CefString GetURL() = 0;
  // Web process only: the serialized origin of the document the frame shows, as the engine
  // computes it ("https://host[:port]"); empty when that origin is opaque or not its address's own
  // (sandboxed documents, about:blank, data:, blob:), when the frame has left its page, and in the
  // browser process. Unlike GetURL, it does not follow a navigation that failed.
  virtual CefString GetDocumentOrigin() { return CefString(); }
  virtual CefRefPtr<ZurErudavu> GetBrowser() = 0;
  // Runs a script in the frame, later (queued; browser process: in the page's main world;
  // web process: at once). `script_url` and `start_line` are where errors are reported.
  virtual void ExecuteJavaScript(const CefString& code,
                                 const CefString& script_url,
                                 int start_line) = 0;
  // Web process only: the visitor sees the frame's document, during this call. In the browser
  // process this does nothing (documents live in the web process).
  virtual void VisitDOM(CefRefPtr<CefDOMVisitor> visitor) = 0;
  // Web process only: the frame's JavaScript context (null in the browser process).
  virtual CefRefPtr<CefV8Context> GetV8Context() = 0;
  virtual void LoadURL(const CefString& url) = 0;
};

class ZurErudavu : public CefBaseRefCounted {
 public:
  // Browser process only; null in a web process.
  virtual CefRefPtr<ZurErudavuHost> GetHost() = 0;
  // The same number on both sides of the process boundary; 1 and up, unique in the process.
  virtual int GetIdentifier() = 0;
  virtual bool IsSame(CefRefPtr<ZurErudavu> that) = 0;
  virtual bool IsPopup() = 0;
  virtual bool HasDocument() = 0;
  virtual CefRefPtr<CefFrame> GetMainFrame() = 0;
  virtual bool CanGoBack() = 0;
  virtual void GoBack() = 0;
  virtual bool CanGoForward() = 0;
  virtual void GoForward() = 0;
  virtual bool IsLoading() = 0;
  virtual void Reload() = 0;
  virtual void ReloadIgnoreCache() = 0;
  virtual void StopLoad() = 0;
  // Browser process: to the browser's web process (PID_RENDERER). Web process: to the browser
  // process (PID_BROWSER), carrying the origin of the frame whose script is running. Messages
  // sent the other way, after the browser closed, or while its web process is gone (see
  // CefRequestHandler::OnRenderProcessTerminated) are dropped (false), as are messages over
  // kMaxProcessMessageSize (8 MiB of text and values, see engine_messages.h) from a web process.
  virtual bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) = 0;
};
using CefBrowser = ZurErudavu;

// The browser-process side of a browser.
class ZurErudavuHost : public CefBaseRefCounted {
 public:
  // Starts creating a browser in `window_info.parent_window` (a top-level window of its own when
  // there is none) showing `url`. Asynchronous: the browser is announced later through the
  // client's OnAfterCreated. The browser keeps the cookie storage folder that is current now
  // (CefCookieManager::SetStoragePath); `request_context` is not used. False when the engine is
  // not initialised or the parent window does not exist.
  static bool CreateBrowser(const CefWindowInfo& window_info,
                            CefRefPtr<CefClient> client,
                            const CefString& url,
                            const CefBrowserSettings& settings,
                            CefRefPtr<CefRequestContext> request_context);
  // As CreateBrowser, at once; null on failure. OnAfterCreated is still queued.
  static CefRefPtr<ZurErudavu> CreateBrowserSync(const CefWindowInfo& window_info,
                                                 CefRefPtr<CefClient> client,
                                                 const CefString& url,
                                                 const CefBrowserSettings& settings,
                                                 CefRefPtr<CefRequestContext> request_context);

  // Browsers made and not yet closed, developer tools included.
  static int GetBrowserCount();

  virtual CefRefPtr<ZurErudavu> GetBrowser() = 0;
  // Closes the browser. Not forced: the page's beforeunload and unload handlers run first (a
  // beforeunload prompt is answered "leave"). Then the client's DoClose, and unless it answers
  // true, the view goes and OnBeforeClose follows. A second call while closing does nothing.
  virtual void CloseBrowser(bool force_close) = 0;
  virtual bool TryCloseBrowser() = 0;
  // The child window of the Windows-API layer that holds the view: the client moves, shows,
  // hides and re-parents it like any window. Null after the browser closed.
  virtual HWND GetWindowHandle() = 0;
  virtual HWND GetOpenerWindowHandle() = 0;
  virtual CefRefPtr<CefClient> GetClient() = 0;
  virtual CefRefPtr<CefRequestContext> GetRequestContext() = 0;
  virtual void SetFocus(bool focus) = 0;
  virtual double GetZoomLevel() = 0;
  virtual void SetZoomLevel(double zoom_level) = 0;
  // Opens WebKit's inspector for this browser in a window of its own; a second call shows the
  // same inspector.
  virtual void ShowDevTools(const CefWindowInfo& window_info,
                            CefRefPtr<CefClient> client,
                            const CefBrowserSettings& settings,
                            const CefPoint& inspect_element_at) = 0;
  virtual void CloseDevTools() = 0;
  virtual bool HasDevTools() = 0;
  // The browser's own sound switch. The process-wide mute of the audio session stays on top of
  // it: the browser plays sound only while neither is set. IsAudioMuted answers whether the browser
  // is silent now, by either switch.
  virtual void SetAudioMuted(bool mute) = 0;
  virtual bool IsAudioMuted() = 0;
  // Whether the page is playing sound now, muted or not.
  virtual bool IsPlayingAudio() = 0;
  // Takes the page out of the full screen it asked for (as Escape does); nothing when it is not
  // full screen. The page's leaving is then reported like any other (OnFullscreenModeChange).
  virtual void ExitFullscreen(bool will_cause_resize) = 0;
  // The id of the operating-system process that runs the browser's page now; 0 while it is not
  // known (before the page's process announced itself, after it ended, or without a web-process
  // extension).
  virtual int GetRenderProcessId() = 0;
};
using CefBrowserHost = ZurErudavuHost;

// The engine's request context. Browsers here keep their storage folder instead (see
// CefCookieManager); the type exists for the creation calls, which take null.
class CefRequestContext : public CefBaseRefCounted {};
