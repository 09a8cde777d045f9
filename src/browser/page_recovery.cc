/*
 * Keeps the notice, the retry timer and the growing delay of one browser control in step. A
 * failure shows the notice and arms the timer. A due try stops the timer and loads the page, and
 * the notice stays until OnLoaded.
 */
#include "src/browser/page_recovery.h"

#include "platform/engine/cef_browser.h"
#include "platform/win/desktop/network_change.h"
#include "platform/win/windows/winuser.h"
#include "src/browser/cef_client_handler.h"
#include "src/browser/window_messages.h"

void CPageRecovery::Attach(HWND window) {
  Detach();
  window_ = window;
  if (window_ != nullptr)
    WatchNetworkChanges(window_, WM_NETWORK_BACK);
}

void CPageRecovery::Detach() {
  if (window_ == nullptr)
    return;
  UnwatchNetworkChanges(window_);
  // The window may already be destroyed, and its timers with it.
  if (IsWindow(window_))
    KillTimer(window_, kNetworkRetryTimerId);
  window_ = nullptr;
  pending_ = std::chrono::milliseconds{0};
}

void CPageRecovery::OnFailure(NetworkFailure failure) {
  // kNone is the notice's hidden state; showing it would leave no notice, and TakeDueTry would
  // then refuse the retry.
  notice_.Show(failure == NetworkFailure::kNone ? NetworkFailure::kUnreachable : failure);
  pending_ = backoff_.Next();
  if (window_ != nullptr)
    SetTimer(window_, kNetworkRetryTimerId, static_cast<UINT>(pending_.count()), nullptr);
}

bool CPageRecovery::OnLoaded() {
  const bool was_shown = notice_.IsShown();
  notice_.Hide();
  backoff_.Reset();
  if (window_ != nullptr)
    KillTimer(window_, kNetworkRetryTimerId);
  pending_ = std::chrono::milliseconds{0};
  return was_shown;
}

bool CPageRecovery::TakeDueTry() {
  // A window timer repeats until killed. The backoff is kept, so a try that fails after 2 s is
  // followed by a 4 s wait.
  if (window_ != nullptr)
    KillTimer(window_, kNetworkRetryTimerId);
  pending_ = std::chrono::milliseconds{0};
  return notice_.IsShown();
}

void CPageRecovery::RetryIfDue(CCefClientHandler* handler, const CefString& home) {
  if (!TakeDueTry() || handler == nullptr)
    return;
  CefRefPtr<ZurErudavu> browser = handler->GetBrowser();
  CefRefPtr<CefFrame> frame = browser ? browser->GetMainFrame() : nullptr;
  if (!frame)
    return;
  const CefString address = handler->GetRetryAddress();
  frame->LoadURL(address.empty() ? home : address);
}
