#include "src/browser/zurerudavu_ui.h"
#include "src/browser/popup_policy.h"

#include "build_settings.h"
#include "platform/engine/cef_browser.h"
#include "platform/engine/cef_cookie.h"
#include "platform/skin/paint_manager_ui.h"
#include "platform/skin/render_engine.h"
#include "src/browser/browser_cache_folder.h"
#include "src/browser/cef_temp_wnd.h"
#include "src/browser/window_messages.h"
#include "src/browser/zurerudavu_wnd.h"
#include "src/data/data_directory.h"

namespace {

constexpr DWORD kBrowserStyle =
    WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kNoticeBackground = 0xFFFFFFFF;
constexpr DWORD kNoticeText = 0xFF424242;

const char16_t kReloadingNotice[] = u"游戏页面意外停止，正在重新载入…";
const char16_t kStoppedNotice[] = u"游戏页面多次意外停止，请点击刷新按钮重新载入";
const char16_t kSleepingNotice[] = u"此标签已休眠，不占用内存和CPU。点击此处唤醒";
constexpr DWORD kSleepingBackground = 0xFFF3F6FA;
constexpr DWORD kSleepingText = 0xFF6A7B90;

// Only a web address is worth waking at; anything else (about:blank of a page that never loaded,
// an error page's address) wakes at the tab's own address.
bool IsWebAddress(const std::u16string& url) {
  return url.starts_with(u"https://") || url.starts_with(u"http://");
}

}  // namespace

CZURErudavuUI::CZURErudavuUI(int account_id, bool shared_cache, bool fall_back_to_shared)
    : url_(CDuiString::FromUtf8(kelvo::settings::DefaultStartAddress)),
      account_id_(account_id),
      shared_cache_(shared_cache),
      fall_back_to_shared_(fall_back_to_shared) {}

CZURErudavuUI::~CZURErudavuUI() {
  // However the tab goes (its close button, the window's close, the window's destruction), its
  // browser is closed and its view leaves the window that is about to be destroyed.
  ShutDownBrowser();
  if (window_ != nullptr) {
    window_->DetachOwner();
    window_->Close(1);
    window_ = nullptr;
  }
  handler_ = nullptr;
}

CefRefPtr<ZurErudavu> CZURErudavuUI::GetBrowser() const {
  return handler_ ? handler_->GetBrowser() : nullptr;
}

int CZURErudavuUI::GetBrowserId() const {
  if (asleep_)
    return sleeping_id_;
  const int id = CurrentBrowserId();
  return id != 0 ? id : woken_from_;
}

bool CZURErudavuUI::HasBrowserId(int browser_id) const {
  return browser_id != 0 && (GetBrowserId() == browser_id || woken_from_ == browser_id);
}

HWND CZURErudavuUI::GetHostHwnd() const {
  return window_ != nullptr ? window_->GetHWND() : nullptr;
}

HWND CZURErudavuUI::BrowserWindow() const {
  CefRefPtr<ZurErudavu> browser = GetBrowser();
  if (!browser)
    return nullptr;
  CefRefPtr<ZurErudavuHost> host = browser->GetHost();
  return host ? host->GetWindowHandle() : nullptr;
}

LPVOID CZURErudavuUI::GetInterface(LPCTSTR pstrName) {
  if (CDuiString(pstrName) == u"CEF3Browser")
    return this;
  return CControlUI::GetInterface(pstrName);
}

void CZURErudavuUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  const RECT& pos = GetPos();
  const int width = pos.right - pos.left;
  const int height = pos.bottom - pos.top;
  if (HWND host = GetHostHwnd()) {
    SetWindowPos(host, nullptr, pos.left + 1, pos.top, width - 2, height - 1,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // One pixel wider on each side and one taller than the window that clips it.
  if (HWND browser = BrowserWindow())
    MoveWindow(browser, 0, 0, width, height, TRUE);
}

void CZURErudavuUI::SetVisible(bool bVisible) {
  CControlUI::SetVisible(bVisible);
  SetInternVisible(bVisible);
}

void CZURErudavuUI::SetInternVisible(bool bVisible) {
  // While a notice stands in for the game, the game's windows stay hidden.
  const int show =
      bVisible && notice_.IsEmpty() && !recovery_.IsShown() && !asleep_ ? SW_SHOW : SW_HIDE;
  if (HWND host = GetHostHwnd())
    ::ShowWindow(host, show);
  if (HWND browser = BrowserWindow())
    ::ShowWindow(browser, show);
  CControlUI::SetInternVisible(bVisible);
}

void CZURErudavuUI::DoInit() {
  if (handler_)
    return;  // the browser is started once
  if (window_ == nullptr) {
    const HWND parent = GetManager() != nullptr ? GetManager()->GetPaintWindow() : nullptr;
    if (parent == nullptr)
      return;
    auto* window = new CZURErudavuWnd(this);  // deletes itself with its window
    if (window->Create(parent, nullptr, WS_CHILD, 0, GetPos()) == nullptr) {
      delete window;
      return;
    }
    window_ = window;
    window_->ShowWindow(true, true);
    recovery_.Attach(window_->GetHWND());
  }
  CreateBrowser();
}

void CZURErudavuUI::CreateBrowser() {
  if (storage_folder_.empty()) {
    std::string folder = BrowserCacheFolder(account_id_, shared_cache_);
    // An account folder with nothing in it (or none at all) gives a popup the shared storage.
    if (fall_back_to_shared_ && !folder.empty() && kelvo::GetDirectorySize(folder) == 0)
      folder = BrowserCacheFolder(account_id_, true);
    storage_folder_ = folder;
  }
  CreateBrowserNow(url_);
}

void CZURErudavuUI::CreateBrowserNow(const CDuiString& address) {
  if (window_ == nullptr || handler_)
    return;
  handler_ = new CCefClientHandler();
  handler_->SetOwnerWindow(window_->GetHWND());
  handler_->SetHomeAddress(CefString(url_.str()));
  // The storage folder is current only from here to the creation: another tab may have made its
  // own current meanwhile. A folder in use is shared, never emptied under its browsers.
  PrepareBrowserCacheFolder(storage_folder_);
  const RECT& pos = GetPos();
  CefWindowInfo info;
  info.parent_window = window_->GetHWND();
  info.style = kBrowserStyle;
  info.x = pos.left;
  info.y = pos.top;
  info.width = pos.right - pos.left;
  info.height = pos.bottom - pos.top;
  ZurErudavuHost::CreateBrowser(info, handler_.get(), CefString(address.str()),
                                kelvo::browser::ClientBrowserSettings(), nullptr);
}

bool CZURErudavuUI::Sleep() {
  CefRefPtr<ZurErudavu> browser = GetBrowser();
  if (asleep_ || !browser || shut_down_ || handler_->IsClosing())
    return false;
  // A page that failed is woken at the address that failed, as its retry would have loaded.
  std::u16string address =
      recovery_.IsShown() ? handler_->GetRetryAddress().ToString16() : std::u16string();
  if (address.empty()) {
    if (CefRefPtr<CefFrame> frame = browser->GetMainFrame())
      address = frame->GetURL().ToString16();
  }
  wake_url_ = IsWebAddress(address) ? CDuiString(address) : url_;
  // The hold comes before the close: the folder never looks unused to a clear in between.
  folder_hold_ = CacheFolderHold(storage_folder_);
  sleeping_id_ = CurrentBrowserId();
  former_id_ = sleeping_id_;
  woken_from_ = 0;
  waking_ = false;
  // What the old browser still reports would be taken for the tab's present one.
  handler_->SetOwnerWindow(nullptr);
  ShutDownBrowser();
  handler_ = nullptr;
  shut_down_ = false;
  pending_account_read_ = nullptr;
  crashes_.clear();
  notice_.Empty();
  asleep_ = true;
  SetInternVisible(IsVisible());
  Invalidate();
  return true;
}

bool CZURErudavuUI::Wake() {
  if (!asleep_ || window_ == nullptr)
    return false;
  asleep_ = false;
  waking_ = true;
  woken_from_ = sleeping_id_;
  sleeping_id_ = 0;
  // The session may have ended while the tab slept: the account logs in again as on a first load.
  auto_login_state_ = -1;
  CreateBrowserNow(wake_url_);
  // The new browser uses the folder from its creation on, which is one step on this thread.
  folder_hold_.Release();
  SetInternVisible(IsVisible());
  Invalidate();
  return true;
}

void CZURErudavuUI::ShutDownBrowser() {
  CefRefPtr<ZurErudavu> browser = GetBrowser();
  if (!browser || shut_down_)
    return;
  shut_down_ = true;
  CefRefPtr<ZurErudavuHost> host = browser->GetHost();
  if (!host)
    return;
  if (HWND view = host->GetWindowHandle()) {
    if (HWND hidden = CCEFTempWnd::HiddenParent())
      SetParent(view, hidden);
    else
      ::ShowWindow(view, SW_HIDE);
  }
  if (!handler_->IsClosing())
    host->CloseBrowser(false);
}

void CZURErudavuUI::Reload() {
  crashes_.clear();
  ShowGame();
  // A page that failed has nothing to reload: its address is loaded again instead.
  if (recovery_.IsShown()) {
    RetryFailedPage();
    return;
  }
  if (CefRefPtr<ZurErudavu> browser = GetBrowser())
    browser->Reload();
}

void CZURErudavuUI::OnBrowserClosing() {
  // The developer tools' browser shares the client: only the tab's own browser counts.
  if (shut_down_ || closed_by_page_ || !handler_ || !handler_->IsClosing() ||
      GetManager() == nullptr) {
    return;
  }
  closed_by_page_ = true;
  // The game window closes the tab (button and page, the window when it was the last) the way
  // a click on the tab's close button does.
  PostMessageW(GetManager()->GetPaintWindow(), WM_TAB_CLOSE_CLICKED,
               static_cast<WPARAM>(GetBrowserId()), static_cast<LPARAM>(account_id_));
}

void CZURErudavuUI::OnHostWndGone() {
  recovery_.Detach();
  window_ = nullptr;
}

void CZURErudavuUI::OnNetworkFailure(NetworkFailure failure) {
  recovery_.OnFailure(failure);
  SetInternVisible(IsVisible());
  Invalidate();
}

void CZURErudavuUI::RetryFailedPage() {
  recovery_.RetryIfDue(handler_.get(), CefString(url_.str()));
}

void CZURErudavuUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_BUTTONUP && asleep_ && RectContains(GetPos(), event.ptMouse)) {
    if (wake_request_)
      wake_request_();
    return;
  }
  if (event.Type == UIEVENT_BUTTONUP &&
      recovery_.notice().ButtonAt(GetPos(), event.ptMouse) == CNetworkNotice::Button::kRetry) {
    RetryFailedPage();
    return;
  }
  CControlUI::DoEvent(event);
}

void CZURErudavuUI::OnRenderProcessGone() {
  const Clock::time_point now = now_();
  while (!crashes_.empty() && now - crashes_.front() >= kCrashWindow)
    crashes_.pop_front();
  crashes_.push_back(now);
  if (static_cast<int>(crashes_.size()) > kMaxAutomaticReloads) {
    ShowNotice(kStoppedNotice);
    return;
  }
  ShowNotice(kReloadingNotice);
  // The browser keeps its storage folder: the page comes back with the account's cookies.
  if (CefRefPtr<ZurErudavu> browser = GetBrowser())
    browser->Reload();
}

void CZURErudavuUI::OnPageLoaded() {
  if (recovery_.OnLoaded()) {
    // The site came back after a failure: its session may be gone, so the account logs in again.
    auto_login_state_ = -1;
    SetInternVisible(IsVisible());
    Invalidate();
  }
  if (notice_ == CDuiString(kReloadingNotice))
    ShowGame();
}

void CZURErudavuUI::ShowNotice(const CDuiString& notice) {
  notice_ = notice;
  SetInternVisible(IsVisible());
  Invalidate();
}

void CZURErudavuUI::ShowGame() {
  if (notice_.IsEmpty())
    return;
  notice_.Empty();
  SetInternVisible(IsVisible());
  Invalidate();
}

void CZURErudavuUI::DoPaint(cairo_t* cr, const RECT& rcPaint) {
  CControlUI::DoPaint(cr, rcPaint);
  if (GetManager() == nullptr)
    return;
  if (asleep_) {
    RECT rc = GetPos();
    CRenderEngine::DrawColor(cr, rc, kSleepingBackground);
    GetManager()->DrawText(cr, rc, kSleepingNotice, kSleepingText, -1,
                           DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    return;
  }
  if (recovery_.IsShown() && notice_.IsEmpty()) {
    recovery_.notice().Paint(cr, *GetManager(), GetPos());
    return;
  }
  if (notice_.IsEmpty())
    return;
  RECT rc = GetPos();
  CRenderEngine::DrawColor(cr, rc, kNoticeBackground);
  GetManager()->DrawText(cr, rc, notice_, kNoticeText, -1, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
}
