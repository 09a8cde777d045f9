// The main window's actions on every window at once (CMainWndEvent).
#include <cstdint>
#include <string>

#include "platform/win/text/ascii_case.h"
#include "src/browser/cef_single_browser_ui.h"
#include "src/data/data_directory.h"
#include "src/ui/cache_cleanup.h"
#include "src/ui/main_wnd.h"

namespace {

constexpr char16_t kCleanUpText[] = u"清理完成";

// Raises a window to the front without leaving it top-most.
void Raise(HWND hwnd) {
  // Going top-most lifts the window over the others; dropping the flag at once leaves it in front
  // of the ordinary windows.
  SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetWindowPos(hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Showing brings a window back as it was hidden: maximised, full screen or normal in its place
// (SW_SHOWNORMAL would restore a maximised one to its normal place). A minimised window is
// restored, to maximised when it was maximised before.
void ShowOrHide(HWND hwnd, bool show) {
  if (!show) {
    ::ShowWindow(hwnd, SW_HIDE);
    return;
  }
  ::ShowWindow(hwnd, IsIconic(hwnd) ? SW_RESTORE : SW_SHOW);
  Raise(hwnd);
}

using kelvo::win::EqualsIgnoringAsciiCase;

// The length test comes first, so "TRUE" passes while an empty record, "1" or "true" with a
// trailing line break does not.
bool IsTrue(const std::string& record) {
  return record.size() == 4 &&
         EqualsIgnoringAsciiCase(std::u16string(record.begin(), record.end()), u"true");
}

}  // namespace

CGameWindowRegistry* CMainWnd::Registry() const {
  return lobby_ != nullptr ? lobby_->GetHostWnd() : nullptr;
}

std::vector<CGameWndEvent*> CMainWnd::GameWindows() const {
  const CGameWindowRegistry* registry = Registry();
  return registry != nullptr ? registry->GetGameWindows() : std::vector<CGameWndEvent*>{};
}

CGameWndEvent* CMainWnd::FocusedGameWindow() const {
  const CGameWindowRegistry* registry = Registry();
  return registry != nullptr ? registry->FindFocusedGameWnd() : nullptr;
}

void CMainWnd::CloseAllGameWindows() {
  CGameWindowRegistry* registry = Registry();
  if (registry == nullptr)
    return;
  // The client ends with these windows open: the record keeps them for the next start.
  registry->SetSessionRecording(false);
  // Closing a window may take other windows off the list: walk a copy, last first, and skip
  // whatever already left.
  const std::vector<CGameWndEvent*> windows = registry->GetGameWindows();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    if (!registry->IsRegistered(*it))
      continue;
    (*it)->CloseGameWnd(1);
    registry->RemoveGameWnd(*it);
  }
}

void CMainWnd::OnExitApp() {
  // The game windows go first; the posted WM_CLOSE is handled later from the message loop, where
  // OnClose walks the registry again for whatever is left.
  CloseAllGameWindows();
  ::PostMessageW(hwnd_, WM_CLOSE, 0, 0);
}

void CMainWnd::OnShowAll(bool show) {
  for (CGameWndEvent* window : GameWindows())
    ShowOrHide(window->GetGameHwnd(), show);
  // The main window comes last, so when showing it ends up in front of the game windows.
  ShowOrHide(hwnd_, show);
}

void CMainWnd::OnBossKey() {
  const std::vector<CGameWndEvent*> windows = GameWindows();
  bool any_visible = false;
  for (CGameWndEvent* window : windows)
    any_visible = any_visible || IsWindowVisible(window->GetGameHwnd()) != FALSE;
  // Only game windows decide. With one visible and one hidden, everything is hidden; with none
  // open, the key shows and raises the main window even if it was already visible.
  if (any_visible) {
    ::ShowWindow(hwnd_, SW_HIDE);
    for (CGameWndEvent* window : windows)
      ::ShowWindow(window->GetGameHwnd(), SW_HIDE);
    return;
  }
  // Here the main window is raised first, so the game window opened last finishes in front.
  ShowOrHide(hwnd_, true);
  for (CGameWndEvent* window : windows)
    ShowOrHide(window->GetGameHwnd(), true);
}

void CMainWnd::OnFullScreen() {
  if (CGameWndEvent* window = FocusedGameWindow())
    window->ToggleFullScreen();
}

void CMainWnd::OnSwitchTab() {
  if (CGameWndEvent* window = FocusedGameWindow())
    window->SwitchToNextTab();
}

void CMainWnd::OnNewTab() {
  if (CGameWndEvent* window = FocusedGameWindow())
    window->OpenNewTab();
}

void CMainWnd::OnRefresh() {
  CGameWindowRegistry* registry = Registry();
  // The lobby page is reloaded only when the registry reports that it reloaded no focused tab.
  if (registry != nullptr && registry->ReloadFocusedTab())
    return;
  if (lobby_ != nullptr)
    lobby_->ReloadBrowser();
}

void CMainWnd::OnOneKeyClean() {
  if (CGameWndEvent* window = FocusedGameWindow()) {
    window->OneKeyClean();
    return;
  }
  if (IsTrue(kelvo::LoadRecord("clearlablecache")))
    kelvo::ui::CleanCacheData(kelvo::GetDataDirectory() + "/cacheData");
  if (IsTrue(kelvo::LoadRecord("clearlablememory")))
    kelvo::TrimAllWorkingSets();
  const std::uint64_t closer = box_closer_.Start();
  ShowCleanUpDone();
  box_closer_.Cancel(closer);
}

void CMainWnd::ShowCleanUpDone() {
  MessageBoxW(hwnd_, kCleanUpText, kelvo::ui::CleanUpBoxCloser::kBoxTitle, MB_OK);
}
