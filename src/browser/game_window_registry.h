// The list of open game windows and the registry operations over it. The lobby's host window is
// the registry (CCefSingleBrowserWnd); the main window walks the same list for its actions.
// Window thread only.
#pragma once

#include <vector>

#include "src/browser/game_event_manager.h"
#include "src/browser/tab_wake_queue.h"

class CGameWindowRegistry : public CGameEventManager {
 public:
  CGameWindowRegistry();
  virtual ~CGameWindowRegistry() = default;
  CGameWindowRegistry(const CGameWindowRegistry&) = delete;
  CGameWindowRegistry& operator=(const CGameWindowRegistry&) = delete;

  // Registered windows in the order they opened.
  const std::vector<CGameWndEvent*>& GetGameWindows() const { return windows_; }
  bool IsRegistered(const CGameWndEvent* window) const;
  // The last registered window whose handle is the keyboard focus window or one of its ancestors;
  // null when no registered window holds the focus.
  CGameWndEvent* FindFocusedGameWnd() const;

  // --- CGameEventManager ---
  void OnBrowserCreated(int browser_id) override;
  void OnPageLoaded(int browser_id) override;
  void OnTitleChanged(int browser_id, const CefString& title) override;
  void OnPopupRequested(int browser_id, const CefString& url) override;
  void OnDownloadStarted(int browser_id) override;
  void OnPageFullScreenChanged(int browser_id, bool full_screen) override;
  bool ReloadFocusedTab() override;
  void RemoveGameWnd(CGameWndEvent* window) override;
  void OnTabCloseClicked(int browser_id, int account_id) override;
  void AddGameWnd(CGameWndEvent* window) override;
  void OnAccountMuteChanged(int account_id, bool muted) override;
  void OnSessionChanged() override;
  void RequestTabWake(int browser_id) override { wake_queue_.Request(browser_id); }
  void OnTabWoken() override { wake_queue_.OnWoken(); }
  const TabWakeQueue& wake_queue() const { return wake_queue_; }

  // While off, changes are not recorded (the windows of the record are being reopened: until
  // they all are, the record still holds every one of them).
  void SetSessionRecording(bool on) { recording_ = on; }

 private:
  enum class Order { kFirstToLast, kLastToFirst };
  // Calls `action` for each window registered now, in `order`, skipping any window that left the
  // list meanwhile: an action may close windows and so change the list under the walk.
  template <typename Action>
  void ForEach(Order order, Action action);

  std::vector<CGameWndEvent*> windows_;
  TabWakeQueue wake_queue_;
  bool recording_ = true;
};
