#include "src/browser/cef_single_browser_ui.h"
#include "src/browser/popup_policy.h"

#include "build_settings.h"
#include "platform/engine/cef_browser.h"
#include "platform/skin/paint_manager_ui.h"
#include "src/browser/browser_cache_folder.h"
#include "src/browser/window_messages.h"

namespace {

constexpr DWORD kBrowserStyle =
    WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_TABSTOP;

}  // namespace

CCefSingleBrowserUI::CCefSingleBrowserUI()
    : url_(CDuiString::FromUtf8(kelvo::settings::DefaultStartAddress)) {}

CCefSingleBrowserUI::~CCefSingleBrowserUI() {
  // The close is forced, so a page's unload handler cannot hold it up. GetBrowser needs handler_,
  // which is therefore released last.
  if (CefRefPtr<ZurErudavu> browser = GetBrowser()) {
    if (CefRefPtr<ZurErudavuHost> host = browser->GetHost())
      host->CloseBrowser(true);
  }
  if (host_ != nullptr) {
    // Detached before a possible Close, whose final message would otherwise call back into this
    // control during its destruction.
    host_->DetachOwner();
    // With a browser, the host closes when the browser reports its close. Without one nothing
    // would ever close it.
    if (!handler_ || !handler_->GetBrowser())
      host_->Close(1);
  }
  handler_ = nullptr;
}

CefRefPtr<ZurErudavu> CCefSingleBrowserUI::GetBrowser() const {
  return handler_ ? handler_->GetBrowser() : nullptr;
}

void CCefSingleBrowserUI::ReloadBrowser() {
  if (CefRefPtr<ZurErudavu> browser = GetBrowser())
    browser->Reload();
}

HWND CCefSingleBrowserUI::BrowserWindow() const {
  CefRefPtr<ZurErudavu> browser = GetBrowser();
  if (!browser)
    return nullptr;
  CefRefPtr<ZurErudavuHost> host = browser->GetHost();
  return host ? host->GetWindowHandle() : nullptr;
}

LPVOID CCefSingleBrowserUI::GetInterface(LPCTSTR pstrName) {
  if (CDuiString(pstrName) == u"CEF3Browser")
    return this;
  return CControlUI::GetInterface(pstrName);
}

void CCefSingleBrowserUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  const RECT& pos = GetPos();
  const int width = pos.right - pos.left;
  const int height = pos.bottom - pos.top;
  if (host_ != nullptr && host_->GetHWND() != nullptr) {
    // The host stays one pixel inside the control on every side: a control of 802 by 602 at (10,
    // 20) puts it at (11, 21) with 800 by 600.
    SetWindowPos(host_->GetHWND(), nullptr, pos.left + 1, pos.top + 1, width - 2, height - 2,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (HWND browser = BrowserWindow())
    MoveWindow(browser, 0, 0, width, height, TRUE);
}

void CCefSingleBrowserUI::SetVisible(bool bVisible) {
  CControlUI::SetVisible(bVisible);
  SetInternVisible(bVisible);
}

void CCefSingleBrowserUI::SetInternVisible(bool bVisible) {
  // While the notice stands in for the page, the page's windows stay hidden.
  ShowBrowserWindows(bVisible && !recovery_.IsShown());
  CControlUI::SetInternVisible(bVisible);
}

void CCefSingleBrowserUI::ShowBrowserWindows(bool show) {
  const int command = show ? SW_SHOW : SW_HIDE;
  if (host_ != nullptr && host_->GetHWND() != nullptr)
    ::ShowWindow(host_->GetHWND(), command);
  if (HWND browser = BrowserWindow())
    ::ShowWindow(browser, command);
}

void CCefSingleBrowserUI::OnHostWndGone() {
  recovery_.Detach();
  host_ = nullptr;
}

void CCefSingleBrowserUI::OnNetworkFailure(NetworkFailure failure) {
  recovery_.OnFailure(failure);
  ShowBrowserWindows(false);
  Invalidate();
}

void CCefSingleBrowserUI::OnPageLoaded() {
  if (!recovery_.OnLoaded())
    return;
  ShowBrowserWindows(IsVisible());
  Invalidate();
}

void CCefSingleBrowserUI::RetryFailedPage() {
  recovery_.RetryIfDue(handler_.get(), CefString(url_.str()));
}

bool CCefSingleBrowserUI::InNoticeMoveBand(POINT pt) const {
  return recovery_.notice().InMoveBand(GetPos(), pt) &&
         recovery_.notice().ButtonAt(GetPos(), pt) == CNetworkNotice::Button::kNone;
}

void CCefSingleBrowserUI::DoPaint(cairo_t* cr, const RECT& rcPaint) {
  CControlUI::DoPaint(cr, rcPaint);
  if (recovery_.IsShown() && GetManager() != nullptr)
    recovery_.notice().Paint(cr, *GetManager(), GetPos());
}

void CCefSingleBrowserUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_BUTTONUP && recovery_.IsShown()) {
    switch (recovery_.notice().ButtonAt(GetPos(), event.ptMouse)) {
      case CNetworkNotice::Button::kRetry:
        RetryFailedPage();
        return;
      case CNetworkNotice::Button::kExit:
        // As the tray menu's 退出: the main window closes the client.
        if (owner_hwnd_ != nullptr)
          ::PostMessageW(owner_hwnd_, WM_CLOSE, 0, 0);
        return;
      case CNetworkNotice::Button::kNone:
        break;
    }
  }
  CControlUI::DoEvent(event);
}

void CCefSingleBrowserUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  // Only stored: CreateBrowser reads the address, so a value set later does not navigate. A null
  // value becomes an empty address.
  if (pstrName != nullptr && CDuiString(pstrName) == u"URL")
    url_ = pstrValue != nullptr ? CDuiString(pstrValue) : CDuiString();
  CControlUI::SetAttribute(pstrName, pstrValue);
}

void CCefSingleBrowserUI::DoInit() {
  if (host_ == nullptr)
    host_ = new CCefSingleBrowserWnd(this, account_id_, opener_);
  if (host_->GetHWND() == nullptr) {
    const HWND parent = GetManager() != nullptr ? GetManager()->GetPaintWindow() : nullptr;
    if (parent == nullptr || host_->Create(parent, nullptr, WS_CHILD, 0, GetPos()) == nullptr) {
      // A window object that never got a window would never delete itself.
      delete host_;
      host_ = nullptr;
      return;
    }
  }
  host_->ShowWindow(true, true);
  recovery_.Attach(host_->GetHWND());
  handler_ = new CCefClientHandler();
  handler_->SetOwnerWindow(host_->GetHWND());
  handler_->SetHomeAddress(CefString(url_.str()));
  if (gate_) {
    gate_(host_->GetHWND(), WM_LOBBY_MAY_LOAD);
    return;
  }
  OnMayLoad();
}

void CCefSingleBrowserUI::OnMayLoad() {
  if (browser_asked_for_ || host_ == nullptr || !handler_)
    return;
  browser_asked_for_ = true;
  CreateBrowser();
}

void CCefSingleBrowserUI::CreateBrowser() {
  const RECT& pos = GetPos();
  CefWindowInfo info;
  info.parent_window = host_->GetHWND();
  info.style = kBrowserStyle;
  info.x = pos.left;
  info.y = pos.top;
  info.width = pos.right - pos.left;
  info.height = pos.bottom - pos.top;

  // The lobby starts with an empty cache and no cookies on every start, unless a live browser
  // already uses its folder: then it joins that login.
  PrepareBrowserCacheFolder(BrowserCacheFolder(account_id_, account_id_ == -1));

  ZurErudavuHost::CreateBrowser(info, handler_.get(), CefString(url_.str()),
                                kelvo::browser::ClientBrowserSettings(), nullptr);
}
