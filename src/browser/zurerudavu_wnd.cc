#include "src/browser/zurerudavu_wnd.h"

#include "src/browser/auto_login.h"
#include "src/browser/browser_event_router.h"
#include "src/browser/window_messages.h"
#include "src/browser/zurerudavu_ui.h"

LRESULT CZURErudavuWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_CLOSE) {
    closing_ = true;
  } else if (uMsg == kelvo::autologin::kAccountReadMessage) {
    if (owner_ != nullptr && !closing_)
      kelvo::autologin::FinishAutoLogin(*owner_);
    return 0;
  } else if ((uMsg == WM_TIMER && wParam == kNetworkRetryTimerId) || uMsg == WM_NETWORK_BACK) {
    if (!closing_ && owner_ != nullptr)
      owner_->RetryFailedPage();
    return 0;
  } else if (uMsg >= WM_TAB_FIRST && uMsg <= WM_TAB_LAST) {
    // A sleeping tab has no browser, and what its former one posted before it went is stale.
    if (closing_ || (owner_ != nullptr &&
                     (owner_->IsAsleep() || owner_->IsFormerBrowser(static_cast<int>(wParam))))) {
      FreeMessagePayload(uMsg, lParam);
      return 0;
    }
    if (owner_ != nullptr) {
      if (uMsg == WM_TAB_CREATED)
        owner_->SetPos(owner_->GetPos());  // the new browser was made at the control's rectangle
      else if (uMsg == WM_TAB_CRASHED)
        owner_->OnRenderProcessGone();
      else if (uMsg == WM_TAB_LOADEND)
        owner_->OnPageLoaded();
      else if (uMsg == WM_TAB_CLOSING)
        owner_->OnBrowserClosing();
      else if (uMsg == WM_TAB_NETWORK_ERROR)
        owner_->OnNetworkFailure(static_cast<NetworkFailure>(lParam));
    }
    CBrowserEventRouter::Get().ForwardTabEvent(uMsg, wParam, lParam);
  }
  return DefWindowProcW(hwnd_, uMsg, wParam, lParam);
}

void CZURErudavuWnd::OnFinalMessage(HWND /*hWnd*/) {
  // The control must drop its pointer before the delete; after DetachOwner there is none to tell.
  if (owner_ != nullptr)
    owner_->OnHostWndGone();
  delete this;
}
