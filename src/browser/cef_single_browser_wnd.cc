#include "src/browser/cef_single_browser_wnd.h"
#include "src/browser/popup_policy.h"

#include <utility>

#include "src/browser/cef_single_browser_ui.h"
#include "src/browser/lobby_drag_hook.h"
#include "src/browser/window_messages.h"

CCefSingleBrowserWnd::CCefSingleBrowserWnd(CCefSingleBrowserUI* owner,
                                           int primary_account_id,
                                           GameWindowOpener opener)
    : owner_(owner), primary_account_id_(primary_account_id), opener_(std::move(opener)) {}

LRESULT CCefSingleBrowserWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  ++handling_depth_;
  if (uMsg == WM_DESTROY) {
    LobbyDragHook::Remove();
  } else if (uMsg == WM_CLOSE) {
    closing_ = true;
  } else if (uMsg == WM_LOBBY_MAY_LOAD) {
    if (!closing_ && owner_ != nullptr)
      owner_->OnMayLoad();
  } else if ((uMsg == WM_TIMER && wParam == kNetworkRetryTimerId) || uMsg == WM_NETWORK_BACK) {
    if (!closing_ && owner_ != nullptr)
      owner_->RetryFailedPage();
  } else if (uMsg >= WM_TAB_FIRST && uMsg <= WM_TAB_LAST) {
    if (closing_)
      FreeMessagePayload(uMsg, lParam);
    else
      OnEngineNotification(uMsg, wParam, lParam);
  }
  // Default processing for every message; for WM_CLOSE it destroys the window.
  const HWND hwnd = hwnd_;
  const LRESULT result = hwnd != nullptr ? DefWindowProcW(hwnd, uMsg, wParam, lParam) : 0;
  if (--handling_depth_ == 0 && final_message_seen_)
    delete this;
  return result;
}

void CCefSingleBrowserWnd::OnFinalMessage(HWND /*hWnd*/) {
  if (owner_ != nullptr)
    owner_->OnHostWndGone();
  owner_ = nullptr;
  final_message_seen_ = true;
  if (handling_depth_ == 0)
    delete this;
}

void CCefSingleBrowserWnd::OnEngineNotification(UINT message, WPARAM /*wparam*/, LPARAM lparam) {
  switch (message) {
    case WM_TAB_LOADSTART:
      InstallDragHook();
      break;
    case WM_TAB_POPUP:
      if (std::unique_ptr<CefString> url = TakeMessageText(lparam))
        OpenGameWindow(*url);
      break;
    case WM_TAB_CREATED:
      // The new browser was made at the control's rectangle; this moves it into place.
      if (owner_ != nullptr)
        owner_->SetPos(owner_->GetPos());
      break;
    case WM_TAB_CLOSING:
      Close(1);
      break;
    case WM_TAB_CRASHED:
      OnRenderProcessGone();
      break;
    case WM_TAB_FULLSCREEN:
      // The lobby has window actions of its own; its page never takes the screen.
      if (lparam != 0 && owner_ != nullptr) {
        if (CefRefPtr<ZurErudavu> browser = owner_->GetBrowser())
          browser->GetHost()->ExitFullscreen(true);
      }
      break;
    case WM_TAB_NETWORK_ERROR:
      if (owner_ != nullptr)
        owner_->OnNetworkFailure(static_cast<NetworkFailure>(lparam));
      break;
    case WM_TAB_LOADEND:
      if (owner_ != nullptr)
        owner_->OnPageLoaded();
      break;
    default:
      // Titles and addresses are of no use to the lobby; their texts are freed here.
      FreeMessagePayload(message, lparam);
      break;
  }
}

void CCefSingleBrowserWnd::InstallDragHook() {
  HWND render = nullptr;
  if (owner_ != nullptr) {
    if (CefRefPtr<ZurErudavu> browser = owner_->GetBrowser()) {
      if (CefRefPtr<ZurErudavuHost> host = browser->GetHost())
        render = host->GetWindowHandle();
    }
  }
  // The engine's view window is the host window's only child; before the browser is announced it
  // is found as that child.
  if (render == nullptr || !IsChild(hwnd_, render))
    render = GetWindow(hwnd_, GW_CHILD);
  if (render == nullptr)
    return;  // no page window yet: dragging waits for a later load start
  LobbyDragHook::Install(render, GetParent(hwnd_));
}

void CCefSingleBrowserWnd::OpenGameWindow(const CefString& url) {
  if (opener_ && kelvo::browser::RoomForAnotherTab(*this))
    opener_(*this, url);
}

void CCefSingleBrowserWnd::OnRenderProcessGone() {
  if (owner_ == nullptr || !crash_policy_.ShouldReload(CrashReloadPolicy::Clock::now()))
    return;
  owner_->ReloadBrowser();
}
