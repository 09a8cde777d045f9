// How a browser control's page comes back after a network failure: the notice stands in for the
// page (network_notice.h) until the page loads again; the page is tried again after a growing
// delay (RetryBackoff), at once when the machine's network comes back, and when the user clicks
// 重试. The timer and the network watch run on the control's host window, which hands
// WM_TIMER (kNetworkRetryTimerId) and WM_NETWORK_BACK to the control. Window thread only.
#pragma once

#include "platform/engine/cef_string.h"
#include "src/browser/network_notice.h"

class CCefClientHandler;

class CPageRecovery {
 public:
  explicit CPageRecovery(bool with_exit) : notice_(with_exit) {}
  ~CPageRecovery() { Detach(); }
  CPageRecovery(const CPageRecovery&) = delete;
  CPageRecovery& operator=(const CPageRecovery&) = delete;

  // The window that runs the timer and hears of the network's return; none detaches.
  void Attach(HWND window);
  void Detach();

  // The page failed: shows the notice and sets the next automatic try.
  void OnFailure(NetworkFailure failure);
  // A page loaded: hides the notice and starts the delays over. True when a notice was shown,
  // i.e. the page came back after a failure.
  bool OnLoaded();
  // A try is due (the timer, the network, the user): stops the timer; true when the page is to
  // be loaded now, i.e. while the notice shows.
  bool TakeDueTry();
  // When a try is due, loads the address whose load failed last in `handler`'s browser, or
  // `home` when none failed yet.
  void RetryIfDue(CCefClientHandler* handler, const CefString& home);

  bool IsShown() const { return notice_.IsShown(); }
  const CNetworkNotice& notice() const { return notice_; }
  // The delay the pending automatic try waits (0 when none is set).
  std::chrono::milliseconds pending_delay() const { return pending_; }

 private:
  CNetworkNotice notice_;
  RetryBackoff backoff_;
  HWND window_ = nullptr;
  std::chrono::milliseconds pending_{0};
};
