#include "src/browser/game_window_registry.h"
#include "src/browser/popup_policy.h"

#include <algorithm>

#include "platform/win/windows/winuser.h"

namespace {

// True when `window` is the focus window or one of its ancestors.
bool HoldsFocus(HWND window, HWND focus) {
  if (window == nullptr)
    return false;
  for (HWND w = focus; w != nullptr; w = GetParent(w)) {
    if (w == window)
      return true;
  }
  return false;
}

}  // namespace

CGameWindowRegistry::CGameWindowRegistry()
    : wake_queue_([this](int browser_id) {
        bool woke = false;
        ForEach(Order::kFirstToLast,
                [&](CGameWndEvent& w) { woke = woke || w.WakeTab(browser_id); });
        return woke;
      }) {}

bool CGameWindowRegistry::IsRegistered(const CGameWndEvent* window) const {
  return std::find(windows_.begin(), windows_.end(), window) != windows_.end();
}

CGameWndEvent* CGameWindowRegistry::FindFocusedGameWnd() const {
  // GetFocus sees only windows of the calling thread's input queue, so null can also mean that the
  // focus is in another program.
  const HWND focus = GetFocus();
  if (focus == nullptr)
    return nullptr;
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
    if (HoldsFocus((*it)->GetGameHwnd(), focus))
      return *it;
  }
  return nullptr;
}

template <typename Action>
void CGameWindowRegistry::ForEach(Order order, Action action) {
  // With A, B and C listed, suppose A's action closes B. The copy still holds B, but IsRegistered
  // compares pointers without following them, so B is skipped and C is still reached. A window
  // added meanwhile misses this event.
  std::vector<CGameWndEvent*> snapshot = windows_;
  if (order == Order::kLastToFirst)
    std::reverse(snapshot.begin(), snapshot.end());
  for (CGameWndEvent* window : snapshot) {
    if (IsRegistered(window))
      action(*window);
  }
}

void CGameWindowRegistry::OnBrowserCreated(int browser_id) {
  ForEach(Order::kFirstToLast, [&](CGameWndEvent& w) { w.AddTabButton(browser_id); });
}

void CGameWindowRegistry::OnPageLoaded(int browser_id) {
  ForEach(Order::kFirstToLast, [&](CGameWndEvent& w) { w.OnTabPageLoaded(browser_id); });
}

void CGameWindowRegistry::OnTitleChanged(int browser_id, const CefString& title) {
  ForEach(Order::kFirstToLast, [&](CGameWndEvent& w) { w.UpdateTabCaption(browser_id, title); });
}

void CGameWindowRegistry::OnPopupRequested(int browser_id, const CefString& url) {
  if (!kelvo::browser::RoomForAnotherTab(*this))
    return;
  ForEach(Order::kFirstToLast, [&](CGameWndEvent& w) { w.OpenPopupTab(browser_id, url); });
}

void CGameWindowRegistry::OnDownloadStarted(int browser_id) {
  ForEach(Order::kLastToFirst, [&](CGameWndEvent& w) { w.CloseTab(browser_id, -1); });
}

void CGameWindowRegistry::OnPageFullScreenChanged(int browser_id, bool full_screen) {
  ForEach(Order::kFirstToLast,
          [&](CGameWndEvent& w) { w.OnTabFullScreenChanged(browser_id, full_screen); });
}

bool CGameWindowRegistry::ReloadFocusedTab() {
  CGameWndEvent* focused = FindFocusedGameWnd();
  if (focused == nullptr)
    return false;
  focused->ReloadSelectedTab();
  return true;
}

void CGameWindowRegistry::RemoveGameWnd(CGameWndEvent* window) {
  const auto it = std::find(windows_.begin(), windows_.end(), window);
  if (it != windows_.end())
    windows_.erase(it);
}

void CGameWindowRegistry::OnTabCloseClicked(int browser_id, int account_id) {
  ForEach(Order::kLastToFirst, [&](CGameWndEvent& w) { w.CloseTab(browser_id, account_id); });
}

// Duplicates are not filtered: a window added twice is offered each event twice and needs two
// removals.
void CGameWindowRegistry::AddGameWnd(CGameWndEvent* window) {
  if (window != nullptr)
    windows_.push_back(window);
}

void CGameWindowRegistry::OnAccountMuteChanged(int account_id, bool muted) {
  ForEach(Order::kFirstToLast, [&](CGameWndEvent& w) { w.ApplyAccountMute(account_id, muted); });
}

void CGameWindowRegistry::OnSessionChanged() {
  if (!recording_)
    return;
  std::vector<kelvo::SessionWindow> session;
  for (const CGameWndEvent* window : windows_) {
    kelvo::SessionWindow described;
    if (window->DescribeSession(&described))
      session.push_back(std::move(described));
  }
  // A record that cannot be written costs only the next start's offer; the game goes on.
  kelvo::SessionRecord::Save(session);
}
