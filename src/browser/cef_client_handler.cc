#include "src/browser/cef_client_handler.h"

#include "platform/engine/origin.h"
#include "src/browser/page_command_dispatcher.h"
#include "src/browser/window_messages.h"
#include "src/renderer/page_trust.h"
#include "src/renderer/web_address.h"

namespace {

// The native key code the engine gives F12.
constexpr int kF12 = 0x7B;
constexpr DWORD kDevToolsStyle =
    WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_VISIBLE;
// The tab caption while a notice stands in for the page.
constexpr char16_t kFailedCaption[] = u"页面无法打开";

}  // namespace

CefRefPtr<ZurErudavu> CCefClientHandler::GetBrowser() const {
  // The reference is copied under the lock, so the caller's browser object stays alive even if
  // OnBeforeClose clears the member right after.
  std::lock_guard lock(browser_mutex_);
  return browser_;
}

void CCefClientHandler::RunWhenClosed(std::function<void()> action) {
  {
    std::lock_guard lock(browser_mutex_);
    if (browser_) {
      when_closed_.push_back(std::move(action));
      return;
    }
  }
  action();
}

void CCefClientHandler::SetHomeAddress(const CefString& url) {
  const kelvo::engine::Origin origin = kelvo::engine::Origin::FromUrl(url);
  std::lock_guard lock(browser_mutex_);
  home_origin_ = origin.opaque() ? std::string() : origin.Serialize();
}

CefString CCefClientHandler::GetRetryAddress() const {
  std::lock_guard lock(browser_mutex_);
  return retry_address_;
}

bool CCefClientHandler::ReportNetworkFailure(NetworkFailure failure, const CefString& url) {
  if (failure == NetworkFailure::kNone)
    return false;
  {
    std::lock_guard lock(browser_mutex_);
    if (!home_origin_.empty() && kelvo::engine::Origin::FromUrl(url).Serialize() != home_origin_) {
      return false;  // another site's address: the usual hand-off
    }
    retry_address_ = url;
    failed_ = true;
  }
  // A tab that never had a page would otherwise keep an empty caption.
  PostText(WM_TAB_TITLE, CefString(kFailedCaption));
  Post(WM_TAB_NETWORK_ERROR, static_cast<LPARAM>(failure));
  return true;
}

void CCefClientHandler::OpenExternally(const CefString& url) const {
  ::OpenExternally(url, shell_);
}

bool CCefClientHandler::OnProcessMessageReceived(CefRefPtr<ZurErudavu> browser,
                                                 CefProcessId /*source_process*/,
                                                 CefRefPtr<CefProcessMessage> message) {
  return kelvo::page::DispatchPageCommand(*this, browser, message);
}

void CCefClientHandler::Post(UINT message, LPARAM lparam) const {
  const HWND owner = owner_.load();
  if (owner == nullptr)
    return;  // not a thread message: nobody would handle it
  // The id is read at posting time. The receiver matches it against its pages, as
  // CBrowserEventRouter does for a closed one.
  PostMessageW(owner, message, static_cast<WPARAM>(browser_id_.load()), lparam);
}

void CCefClientHandler::PostText(UINT message, const CefString& text) const {
  PostTextMessage(owner_.load(), message, static_cast<WPARAM>(browser_id_.load()), text);
}

bool CCefClientHandler::OnBeforePopup(CefRefPtr<ZurErudavu> /*browser*/,
                                      CefRefPtr<CefFrame> /*frame*/,
                                      const CefString& target_url,
                                      const CefString& /*target_frame_name*/,
                                      cef_window_open_disposition_t /*target_disposition*/,
                                      bool user_gesture,
                                      const CefPopupFeatures& /*features*/,
                                      CefWindowInfo& /*window_info*/,
                                      CefRefPtr<CefClient>& /*client*/,
                                      CefBrowserSettings& /*settings*/,
                                      bool* /*no_javascript_access*/) {
  // Pages that need no click to open a popup send theirs through the page commands; what comes
  // here unasked is dropped.
  if (user_gesture)
    RoutePopup(target_url);
  // The engine never opens a window of its own: the owner decides where the address goes.
  return true;
}

void CCefClientHandler::OnPagePopup(const CefString& url) const {
  RoutePopup(url);
}

void CCefClientHandler::RoutePopup(const CefString& url) const {
  if (IsExternalBrowserUrl(url))
    LaunchExternally(url);
  else
    PostText(WM_TAB_POPUP, url);
}

void CCefClientHandler::LaunchExternally(const CefString& url) const {
  // An address that would be refused takes nobody's turn.
  if (kelvo::page::IsWebAddressToOpen(url.ToString16()) && launch_limit_.TryLaunch())
    OpenExternally(url);
}

void CCefClientHandler::LaunchExternallyFor(const CefString& url,
                                            const CefNavigationInitiator& initiator) const {
  if (initiator.user_gesture || initiator.by_client ||
      kelvo::page::IsTrustedUrl(initiator.requester_origin)) {
    LaunchExternally(url);
  }
}

void CCefClientHandler::OnAfterCreated(CefRefPtr<ZurErudavu> browser) {
  {
    std::lock_guard lock(browser_mutex_);
    // The DevTools window is opened with this same handler as its client, so a second browser can
    // arrive here. While one is held, it keeps its place and its id.
    if (!browser_ && browser) {
      browser_ = browser;
      browser_id_.store(browser->GetIdentifier());
    }
  }
  // Posted after the lock is released and the id stored, so the message carries the new id and its
  // receiver can call GetBrowser.
  Post(WM_TAB_CREATED);
}

bool CCefClientHandler::DoClose(CefRefPtr<ZurErudavu> browser) {
  // Only the handler's own browser marks it as closing; another one, such as DevTools, leaves the
  // flag alone.
  if (browser && browser->GetIdentifier() == browser_id_.load())
    closing_.store(true);
  Post(WM_TAB_CLOSING);
  // False lets the engine go on with its normal close.
  return false;
}

void CCefClientHandler::OnBeforeClose(CefRefPtr<ZurErudavu> browser) {
  std::vector<std::function<void()>> then;
  if (browser && browser->GetIdentifier() == browser_id_.load()) {
    std::lock_guard lock(browser_mutex_);
    browser_ = nullptr;
    then.swap(when_closed_);
  }
  Post(WM_TAB_CLOSED);
  for (const std::function<void()>& action : then)
    action();
}

void CCefClientHandler::OnLoadStart(CefRefPtr<ZurErudavu> /*browser*/,
                                    CefRefPtr<CefFrame> /*frame*/,
                                    cef_transition_type_t /*transition_type*/) {
  Post(WM_TAB_LOADSTART);
}

void CCefClientHandler::OnLoadEnd(CefRefPtr<ZurErudavu> /*browser*/,
                                  CefRefPtr<CefFrame> frame,
                                  int http_status_code) {
  // A server error page is no page of the site: the notice stands in for it as for a failure.
  if (frame && frame->IsMain() &&
      ReportNetworkFailure(NetworkFailureFromStatus(http_status_code), frame->GetURL())) {
    return;
  }
  CefString title;
  bool recovered = false;
  {
    std::lock_guard lock(browser_mutex_);
    recovered = failed_;
    failed_ = false;
    title = title_;
  }
  // The page's title may be the one it had before the failure, which the engine does not repeat.
  if (recovered && !title.empty())
    PostText(WM_TAB_TITLE, title);
  Post(WM_TAB_LOADEND);
}

void CCefClientHandler::OnLoadError(CefRefPtr<ZurErudavu> /*browser*/,
                                    CefRefPtr<CefFrame> frame,
                                    cef_errorcode_t error_code,
                                    const CefString& /*error_text*/,
                                    const CefString& failed_url,
                                    const CefNavigationInitiator& initiator) {
  if (error_code == ERR_ABORTED)
    return;
  if (ReportNetworkFailure(NetworkFailureFromError(error_code), failed_url))
    return;  // shown in place of the page and tried again; the system browser would fail too
  LaunchExternallyFor(failed_url, initiator);
  if (!frame)
    return;
  if (CefRefPtr<ZurErudavu> owner = frame->GetBrowser())
    owner->GoBack();
}

bool CCefClientHandler::OnDragEnter(CefRefPtr<ZurErudavu> /*browser*/,
                                    CefRefPtr<CefDragData> /*data*/,
                                    CefDragOperationsMask /*mask*/) {
  // True cancels the drag, so a file or link dropped on the page does not navigate it.
  return true;
}

bool CCefClientHandler::RunContextMenu(CefRefPtr<ZurErudavu> /*browser*/,
                                       CefRefPtr<CefFrame> /*frame*/,
                                       CefRefPtr<CefContextMenuParams> /*params*/,
                                       CefRefPtr<CefMenuModel> /*model*/,
                                       CefRefPtr<CefRunContextMenuCallback> /*callback*/) {
  // Taken over and never answered: the engine drops the menu with the callback.
  return true;
}

void CCefClientHandler::OnRenderProcessTerminated(CefRefPtr<ZurErudavu> /*browser*/,
                                                  cef_termination_status_t status) {
  // Here lparam is the status number itself, not a text to be freed as in the address and title
  // messages.
  Post(WM_TAB_CRASHED, static_cast<LPARAM>(status));
}

void CCefClientHandler::OnAddressChange(CefRefPtr<ZurErudavu> /*browser*/,
                                        CefRefPtr<CefFrame> /*frame*/,
                                        const CefString& url) {
  PostText(WM_TAB_ADDRESS, url);
}

void CCefClientHandler::OnFullscreenModeChange(CefRefPtr<ZurErudavu> /*browser*/, bool fullscreen) {
  Post(WM_TAB_FULLSCREEN, fullscreen ? 1 : 0);
}

void CCefClientHandler::OnTitleChange(CefRefPtr<ZurErudavu> /*browser*/, const CefString& title) {
  {
    std::lock_guard lock(browser_mutex_);
    title_ = title;
  }
  PostText(WM_TAB_TITLE, title);
}

bool CCefClientHandler::OnPreKeyEvent(CefRefPtr<ZurErudavu> browser,
                                      const CefKeyEvent& event,
                                      CefEventHandle /*os_event*/,
                                      bool* /*is_keyboard_shortcut*/) {
  // The modifiers must be exactly none: Ctrl+F12 or Shift+F12 opens nothing.
  if (event.modifiers == EVENTFLAG_NONE && event.native_key_code == kF12 && browser) {
    if (CefRefPtr<ZurErudavuHost> host = browser->GetHost()) {
      CefWindowInfo info;
      info.style = kDevToolsStyle;
      info.window_name = CefString(u"DevTools");
      info.x = info.y = info.width = info.height = CW_USEDEFAULT;
      // Passing this handler as the client sends the DevTools browser's own callbacks here as
      // well, which is why the creation and closing callbacks compare browsers.
      host->ShowDevTools(info, this, CefBrowserSettings(), CefPoint());
    }
  }
  return false;  // the page still sees the key
}

void CCefClientHandler::OnBeforeDownload(CefRefPtr<ZurErudavu> /*browser*/,
                                         CefRefPtr<CefDownloadItem> download_item,
                                         const CefString& /*suggested_name*/,
                                         CefRefPtr<CefBeforeDownloadCallback> /*callback*/) {
  if (download_item)
    LaunchExternallyFor(download_item->GetURL(), download_item->GetInitiator());
  // The callback is never continued: the client saves nothing itself.
  Post(WM_TAB_DOWNLOAD);
}
