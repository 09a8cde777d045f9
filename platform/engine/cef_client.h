// The client interfaces: what a browser tells its owner. Every callback runs on the main thread,
// queued on the GLib main loop: never inside a call the client made into this layer. Callbacks
// whose answer decides what WebKit does next (OnPreKeyEvent, OnDragEnter, RunContextMenu) are
// made from WebKit's own signal, which is itself dispatched by the main loop.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/cef_browser.h"

class CefClient;

struct CefPopupFeatures {
  int x = 0, xSet = 0, y = 0, ySet = 0, width = 0, widthSet = 0, height = 0, heightSet = 0;
  int menuBarVisible = 1, statusBarVisible = 1, toolBarVisible = 1, scrollbarsVisible = 1;
};

class CefLifeSpanHandler : public CefBaseRefCounted {
 public:
  // Every popup the page asks for (window.open, target=_blank, whatever its disposition). True
  // cancels it. False is treated the same here: this layer never opens a popup window.
  virtual bool OnBeforePopup(CefRefPtr<ZurErudavu> /*browser*/,
                             CefRefPtr<CefFrame> /*frame*/,
                             const CefString& /*target_url*/,
                             const CefString& /*target_frame_name*/,
                             cef_window_open_disposition_t /*target_disposition*/,
                             bool /*user_gesture*/,
                             const CefPopupFeatures& /*features*/,
                             CefWindowInfo& /*window_info*/,
                             CefRefPtr<CefClient>& /*client*/,
                             CefBrowserSettings& /*settings*/,
                             bool* /*no_javascript_access*/) {
    return false;
  }
  virtual void OnAfterCreated(CefRefPtr<ZurErudavu> /*browser*/) {}
  // The browser is about to close. False lets the close go on (the view goes, OnBeforeClose
  // follows); true keeps the view until the client closes it again.
  virtual bool DoClose(CefRefPtr<ZurErudavu> /*browser*/) { return false; }
  virtual void OnBeforeClose(CefRefPtr<ZurErudavu> /*browser*/) {}
};

// Who asked for a navigation, as far as the engine saw it when the navigation was asked for: what
// a load that failed or an answer that became a download came from. Nothing known is a page's own
// navigation with no gesture and no asking origin.
struct CefNavigationInitiator {
  // The user's own click, key press or touch led to it.
  bool user_gesture = false;
  // The client started it itself (LoadURL, Reload, history, the address a browser was made with).
  bool by_client = false;
  // The serialized origin of the document whose request it was, as the request's referrer names
  // it; empty when the request names none (or an opaque one).
  CefString requester_origin;
};

class CefLoadHandler : public CefBaseRefCounted {
 public:
  virtual void OnLoadingStateChange(CefRefPtr<ZurErudavu> /*browser*/,
                                    bool /*is_loading*/,
                                    bool /*can_go_back*/,
                                    bool /*can_go_forward*/) {}
  virtual void OnLoadStart(CefRefPtr<ZurErudavu> /*browser*/,
                           CefRefPtr<CefFrame> /*frame*/,
                           cef_transition_type_t /*transition_type*/) {}
  virtual void OnLoadEnd(CefRefPtr<ZurErudavu> /*browser*/,
                         CefRefPtr<CefFrame> /*frame*/,
                         int /*http_status_code*/) {}
  // error_code is one of cef_errorcode_t; ERR_ABORTED (-3) for a cancelled load. `initiator`:
  // who asked for the main frame's load that failed.
  virtual void OnLoadError(CefRefPtr<ZurErudavu> /*browser*/,
                           CefRefPtr<CefFrame> /*frame*/,
                           cef_errorcode_t /*error_code*/,
                           const CefString& /*error_text*/,
                           const CefString& /*failed_url*/,
                           const CefNavigationInitiator& /*initiator*/) {}
};

class CefDisplayHandler : public CefBaseRefCounted {
 public:
  virtual void OnAddressChange(CefRefPtr<ZurErudavu> /*browser*/,
                               CefRefPtr<CefFrame> /*frame*/,
                               const CefString& /*url*/) {}
  virtual void OnTitleChange(CefRefPtr<ZurErudavu> /*browser*/, const CefString& /*title*/) {}
  virtual void OnFullscreenModeChange(CefRefPtr<ZurErudavu> /*browser*/, bool /*fullscreen*/) {}
  virtual bool OnConsoleMessage(CefRefPtr<ZurErudavu> /*browser*/,
                                const CefString& /*message*/,
                                const CefString& /*source*/,
                                int /*line*/) {
    return false;
  }
};

// What is being dragged onto a page.
class CefDragData : public CefBaseRefCounted {
 public:
  virtual bool IsFile() = 0;
  virtual bool IsLink() = 0;
  virtual CefString GetLinkURL() = 0;
  virtual bool GetFileNames(std::vector<CefString>& names) = 0;
};

class CefDragHandler : public CefBaseRefCounted {
 public:
  // True refuses the drop: the page sees nothing of the drag.
  virtual bool OnDragEnter(CefRefPtr<ZurErudavu> /*browser*/,
                           CefRefPtr<CefDragData> /*data*/,
                           CefDragOperationsMask /*mask*/) {
    return false;
  }
};

class CefContextMenuParams : public CefBaseRefCounted {
 public:
  virtual int GetXCoord() = 0;
  virtual int GetYCoord() = 0;
  virtual CefString GetLinkUrl() = 0;
  virtual CefString GetPageUrl() = 0;
};

class CefMenuModel : public CefBaseRefCounted {
 public:
  virtual std::size_t GetCount() = 0;
  virtual bool Clear() = 0;
};

class CefRunContextMenuCallback : public CefBaseRefCounted {
 public:
  virtual void Continue(int command_id, int event_flags) = 0;
  virtual void Cancel() = 0;
};

class CefContextMenuHandler : public CefBaseRefCounted {
 public:
  virtual void OnBeforeContextMenu(CefRefPtr<ZurErudavu> /*browser*/,
                                   CefRefPtr<CefFrame> /*frame*/,
                                   CefRefPtr<CefContextMenuParams> /*params*/,
                                   CefRefPtr<CefMenuModel> /*model*/) {}
  // True: the client takes the menu over and WebKit shows none. False: WebKit's menu (less
  // whatever OnBeforeContextMenu cleared) is shown.
  virtual bool RunContextMenu(CefRefPtr<ZurErudavu> /*browser*/,
                              CefRefPtr<CefFrame> /*frame*/,
                              CefRefPtr<CefContextMenuParams> /*params*/,
                              CefRefPtr<CefMenuModel> /*model*/,
                              CefRefPtr<CefRunContextMenuCallback> /*callback*/) {
    return false;
  }
};

class CefRequestHandler : public CefBaseRefCounted {
 public:
  using TerminationStatus = cef_termination_status_t;
  // The browser's web process ended: the view shows nothing until the client loads again
  // (Reload or LoadURL start a new web process). Until then SendProcessMessage answers false.
  virtual void OnRenderProcessTerminated(CefRefPtr<ZurErudavu> /*browser*/,
                                         TerminationStatus /*status*/) {}
};

class CefKeyboardHandler : public CefBaseRefCounted {
 public:
  // Before the page sees the key. True swallows it.
  virtual bool OnPreKeyEvent(CefRefPtr<ZurErudavu> /*browser*/,
                             const CefKeyEvent& /*event*/,
                             CefEventHandle /*os_event*/,
                             bool* /*is_keyboard_shortcut*/) {
    return false;
  }
  virtual bool OnKeyEvent(CefRefPtr<ZurErudavu> /*browser*/,
                          const CefKeyEvent& /*event*/,
                          CefEventHandle /*os_event*/) {
    return false;
  }
};

class CefDownloadItem : public CefBaseRefCounted {
 public:
  virtual bool IsValid() = 0;
  virtual CefString GetURL() = 0;
  virtual CefString GetOriginalUrl() = 0;
  virtual CefString GetSuggestedFileName() = 0;
  virtual CefString GetMimeType() = 0;
  virtual std::int64_t GetTotalBytes() = 0;
  // Who asked for the navigation whose answer this is (the main frame's or an embedded frame's).
  virtual CefNavigationInitiator GetInitiator() { return {}; }
};

class CefBeforeDownloadCallback : public CefBaseRefCounted {
 public:
  // Saves the download to `download_path` (a full file path). Without this call nothing is saved.
  virtual void Continue(const CefString& download_path, bool show_dialog) = 0;
};

class CefDownloadHandler : public CefBaseRefCounted {
 public:
  virtual void OnBeforeDownload(CefRefPtr<ZurErudavu> /*browser*/,
                                CefRefPtr<CefDownloadItem> /*download_item*/,
                                const CefString& /*suggested_name*/,
                                CefRefPtr<CefBeforeDownloadCallback> /*callback*/) {}
};

class CefDialogHandler : public CefBaseRefCounted {};
class CefFindHandler : public CefBaseRefCounted {};
class CefFocusHandler : public CefBaseRefCounted {};
class CefJSDialogHandler : public CefBaseRefCounted {};
class CefRenderHandler : public CefBaseRefCounted {};

class CefClient : public CefBaseRefCounted {
 public:
  virtual CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() { return nullptr; }
  virtual CefRefPtr<CefDialogHandler> GetDialogHandler() { return nullptr; }
  virtual CefRefPtr<CefDisplayHandler> GetDisplayHandler() { return nullptr; }
  virtual CefRefPtr<CefDownloadHandler> GetDownloadHandler() { return nullptr; }
  virtual CefRefPtr<CefDragHandler> GetDragHandler() { return nullptr; }
  virtual CefRefPtr<CefFindHandler> GetFindHandler() { return nullptr; }
  virtual CefRefPtr<CefFocusHandler> GetFocusHandler() { return nullptr; }
  virtual CefRefPtr<CefJSDialogHandler> GetJSDialogHandler() { return nullptr; }
  virtual CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() { return nullptr; }
  virtual CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() { return nullptr; }
  virtual CefRefPtr<CefLoadHandler> GetLoadHandler() { return nullptr; }
  virtual CefRefPtr<CefRenderHandler> GetRenderHandler() { return nullptr; }
  virtual CefRefPtr<CefRequestHandler> GetRequestHandler() { return nullptr; }
  // A message from the browser's web process (source_process PID_RENDERER). True when handled.
  virtual bool OnProcessMessageReceived(CefRefPtr<ZurErudavu> /*browser*/,
                                        CefProcessId /*source_process*/,
                                        CefRefPtr<CefProcessMessage> /*message*/) {
    return false;
  }
};
