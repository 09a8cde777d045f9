// The game window's part in sleeping tabs: it looks at its hidden tabs once a second for the ones
// that have been idle long enough (when the player turned that on), wakes its tabs when the
// registry's queue says so, and tells the queue when a woken tab has loaded.
#include "src/data/tab_sleep_settings.h"
#include "src/ui/cef_game_wnd.h"

namespace {

constexpr UINT_PTR kIdleCheckTimer = 0x5E58;
constexpr UINT_PTR kWakeStepTimer = 0x5E59;

}  // namespace

void CCefGameWnd::StartSleepTimers() {
  if (hwnd_ != nullptr)
    SetTimer(hwnd_, kIdleCheckTimer, kIdleCheckMs, nullptr);
}

bool CCefGameWnd::OnSleepMessage(UINT uMsg, WPARAM wParam) {
  if (uMsg != WM_TIMER)
    return false;
  if (wParam == kIdleCheckTimer) {
    const kelvo::TabSleepSettings settings = kelvo::TabSleepSettings::Load();
    // While it is off the tabs are still watched, so that turning it on counts the time a tab
    // has already been out of sight.
    const auto idle = settings.auto_sleep ? std::chrono::steady_clock::duration(settings.IdleTime())
                                          : std::chrono::steady_clock::duration::max();
    const bool shown = IsWindowVisible(hwnd_) && !IsIconic(hwnd_);
    tab_set_.SleepIdleTabs(idle, shown, std::chrono::steady_clock::now());
    return true;
  }
  if (wParam == kWakeStepTimer) {
    if (CZURErudavuUI* page = tab_set_.FindWakingPage())
      page->FinishWaking();
    EndWakeTurn();
    return true;
  }
  return false;
}

bool CCefGameWnd::WakeTab(int browser_id) {
  if (!tab_set_.WakeTab(browser_id))
    return false;
  if (hwnd_ != nullptr)
    SetTimer(hwnd_, kWakeStepTimer, kWakeStepMs, nullptr);
  return true;
}

void CCefGameWnd::EndWakeTurn() {
  if (hwnd_ != nullptr)
    KillTimer(hwnd_, kWakeStepTimer);
  registry_->OnTabWoken();
}

void CCefGameWnd::GiveBackWakeTurn() {
  if (tab_set_.FindWakingPage() != nullptr)
    EndWakeTurn();
}

void CCefGameWnd::SetAutoSleep(bool on) {
  kelvo::TabSleepSettings settings = kelvo::TabSleepSettings::Load();
  settings.auto_sleep = on;
  if (!kelvo::TabSleepSettings::Save(settings))
    ShowTrumpetFailure(kAutoSleepFailedText);
}

bool CCefGameWnd::IsAutoSleepOn() const {
  return kelvo::TabSleepSettings::Load().auto_sleep;
}
