// The page's full screen in a game window: one state with the window's own (cef_game_wnd.h).
#include "src/ui/cef_game_wnd.h"

namespace {

bool IsSelectedPage(CTabLayoutUI* pages, CControlUI* page) {
  return pages != nullptr && page != nullptr && pages->GetCurSel() >= 0 &&
         pages->GetItemAt(pages->GetCurSel()) == page;
}

void TakePageOutOfFullScreen(CZURErudavuUI* page) {
  if (page == nullptr)
    return;
  if (CefRefPtr<ZurErudavu> browser = page->GetBrowser())
    browser->GetHost()->ExitFullscreen(true);
}

}  // namespace

bool CCefGameWnd::OnTabFullScreenChanged(int browser_id, bool full_screen) {
  CZURErudavuUI* page = tab_set_.FindTabPage(browser_id);
  if (page == nullptr)
    return false;
  if (!full_screen) {
    if (page_full_screen_id_ != browser_id)
      return true;  // a page this window already took out, or refused
    page_full_screen_id_ = 0;
    const bool leave = full_screen_for_page_;
    full_screen_for_page_ = false;
    if (leave && full_screen_)
      LeaveFullScreen();
    return true;
  }
  if (page_full_screen_id_ == browser_id)
    return true;
  // Only the page the user sees, in a window on screen, may take the screen; any other is taken
  // out again at once.
  if (!IsSelectedPage(tab_set_.GetTabPages(), page) || !IsWindowVisible(hwnd_) || IsIconic(hwnd_)) {
    TakePageOutOfFullScreen(page);
    return true;
  }
  EndPageFullScreen();
  page_full_screen_id_ = browser_id;
  full_screen_for_page_ = !full_screen_;
  if (!full_screen_)
    EnterFullScreen();
  // Escape goes to the page, which leaves full screen by it.
  if (CefRefPtr<ZurErudavu> browser = page->GetBrowser())
    browser->GetHost()->SetFocus(true);
  return true;
}

void CCefGameWnd::EndPageFullScreen() {
  if (page_full_screen_id_ == 0)
    return;
  CZURErudavuUI* page = tab_set_.FindTabPage(page_full_screen_id_);
  page_full_screen_id_ = 0;
  full_screen_for_page_ = false;
  // Its leaving, reported later, finds nothing more to do.
  TakePageOutOfFullScreen(page);
}

void CCefGameWnd::OnTabSelected() {
  if (page_full_screen_id_ == 0)
    return;
  CZURErudavuUI* page = tab_set_.FindTabPage(page_full_screen_id_);
  if (IsSelectedPage(tab_set_.GetTabPages(), page))
    return;
  const bool leave = full_screen_for_page_;
  EndPageFullScreen();
  if (leave && full_screen_)
    LeaveFullScreen();
}
