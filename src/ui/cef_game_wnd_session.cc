// The game window's part in the record of open windows: what it tells the record, when it asks
// for a new one, and how a window of the record comes back, one tab after another.
#include "src/ui/cef_game_wnd.h"

namespace {

// Moves and sizes come in bursts while the user drags: the record is written once they settle.
constexpr UINT_PTR kSessionMovedTimer = 0x5E55;
constexpr UINT kSessionMovedMs = 400;
// A tab that never reports its load does not hold up the rest.
constexpr UINT_PTR kRestoreStepTimer = 0x5E56;
// A tab's tooltip shows what its account costs, refreshed while it shows.
constexpr UINT_PTR kCostTimer = 0x5E57;
constexpr UINT kCostRefreshMs = 1000;

}  // namespace

void CCefGameWnd::SetRestoredSession(const kelvo::SessionWindow& window,
                                     std::function<void()> done) {
  restoring_ = true;
  restore_tabs_.assign(window.tabs.size() > 1 ? window.tabs.begin() + 1 : window.tabs.end(),
                       window.tabs.end());
  restore_done_ = std::move(done);
  restore_maximized_ = window.maximized || window.width <= 0 || window.height <= 0;
  restore_rect_ =
      RECT{window.left, window.top, window.left + window.width, window.top + window.height};
  CGameWnd::SetGameUrl(CDuiString::FromUtf8(window.url));
  tab_set_.SetGameUrl(CDuiString::FromUtf8(window.url));
}

void CCefGameWnd::AddTabButton(int browser_id) {
  tab_set_.AddTabButton(browser_id);
  if (tab_set_.FindTabPage(browser_id) == nullptr)
    return;
  registry_->OnSessionChanged();
  if (hwnd_ != nullptr)
    SetTimer(hwnd_, kCostTimer, kCostRefreshMs, nullptr);
  if (restoring_ && hwnd_ != nullptr)
    SetTimer(hwnd_, kRestoreStepTimer, kRestoreStepMs, nullptr);
}

void CCefGameWnd::CloseTab(int browser_id, int account_id) {
  CZURErudavuUI* page = tab_set_.FindTabPage(browser_id);
  const bool ours = page != nullptr;
  const bool waking = ours && page->IsWaking();
  tab_set_.CloseTab(browser_id, account_id);
  if (waking)
    EndWakeTurn();
  // The last tab closes the window, which has asked for a new record already.
  if (ours && !left_registry_ && IsWindow(hwnd_) && tab_set_.GetTabButtonCount() > 0)
    registry_->OnSessionChanged();
}

void CCefGameWnd::OpenNextRestoredTab() {
  if (!restoring_)
    return;
  if (hwnd_ != nullptr)
    KillTimer(hwnd_, kRestoreStepTimer);
  if (restore_tabs_.empty()) {
    restoring_ = false;
    if (std::function<void()> done = std::move(restore_done_))
      done();
    return;
  }
  const int account_id = restore_tabs_.front();
  restore_tabs_.erase(restore_tabs_.begin());
  // An account of the sidebar shows its tab as opened; any other tab opens as a new tab does.
  for (int i = 0; account_id != -1 && TrumpetItemAt(i) != nullptr; ++i) {
    CTrumpetCtrl* item = TrumpetItemAt(i);
    if (item->GetTrumpetId() == account_id) {
      item->ShowOpened(false);
      return;
    }
  }
  tab_set_.OpenTab(account_id, false);
}

bool CCefGameWnd::OnSessionMessage(UINT uMsg, WPARAM wParam) {
  switch (uMsg) {
    case WM_MOVE:
    case WM_SIZE:
      if (hwnd_ != nullptr && !full_screen_) {
        if (!IsZoomed(hwnd_) && !IsIconic(hwnd_))
          GetWindowRect(hwnd_, &normal_rect_);
        SetTimer(hwnd_, kSessionMovedTimer, kSessionMovedMs, nullptr);
      }
      return false;  // the window still handles them
    case WM_TIMER:
      if (wParam == kSessionMovedTimer) {
        KillTimer(hwnd_, kSessionMovedTimer);
        registry_->OnSessionChanged();
        return true;
      }
      if (wParam == kRestoreStepTimer) {
        OpenNextRestoredTab();
        return true;
      }
      if (wParam == kCostTimer) {
        paint_manager_.RefreshToolTip();
        return true;
      }
      return false;
    default:
      return false;
  }
}

bool CCefGameWnd::DescribeSession(kelvo::SessionWindow* window) const {
  if (left_registry_ || hwnd_ == nullptr || tab_set_.GetTabButtonCount() == 0)
    return false;
  window->url = tab_set_.GetGameUrl().ToUtf8();
  window->tabs.clear();
  for (int i = 0; i < tab_set_.GetTabButtonCount(); ++i) {
    if (CTabOptionUI* option = tab_set_.GetTabOption(i))
      window->tabs.push_back(option->GetTabTag().account_id);
  }
  // Full screen is not kept: the window comes back as it was before it.
  const bool maximized = full_screen_ ? was_maximized_ : IsZoomed(hwnd_) != FALSE;
  const RECT& rc = full_screen_ ? saved_rect_ : normal_rect_;
  window->maximized = maximized || rc.right <= rc.left;
  window->left = rc.left;
  window->top = rc.top;
  window->width = rc.right - rc.left;
  window->height = rc.bottom - rc.top;
  return !window->tabs.empty();
}
