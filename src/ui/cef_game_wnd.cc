#include "src/ui/cef_game_wnd.h"

#include <cstdint>

#include "platform/skin/option_ui.h"
#include "platform/win/windows/full_screen.h"
#include "platform/win/windows/modal_loop.h"
#include "src/browser/auto_login.h"
#include "src/browser/browser_event_router.h"
#include "src/browser/cef_single_browser_wnd.h"
#include "src/browser/hotkey_binding.h"
#include "src/browser/window_messages.h"
#include "src/data/data_directory.h"
#include "src/ui/cache_cleanup.h"
#include "src/ui/main_wnd_event.h"
#include "src/ui/mute.h"

namespace {

constexpr char16_t kTitle[] = u"Kelvo游戏盒子";
// Posted when the sound switch changed: the mute option is set after the click that changed it
// has flipped it.
constexpr UINT kWmShowMuteState = WM_APP + 21;

// Accepts the four letters in any case and nothing else: "TRUE" passes, while "1", "true " and an
// empty record count as false.
bool IsTrue(const std::string& value) {
  return value.size() == 4 && (value[0] == 't' || value[0] == 'T') &&
         (value[1] == 'r' || value[1] == 'R') && (value[2] == 'u' || value[2] == 'U') &&
         (value[3] == 'e' || value[3] == 'E');
}

}  // namespace

CCefGameWnd::CCefGameWnd(CGameEventManager* registry, int initial_account_id)
    : registry_(registry), initial_account_id_(initial_account_id) {}

CCefGameWnd::~CCefGameWnd() {
  // Also covers a window whose creation failed, which never gets as far as OnDestroy.
  CBrowserEventRouter::Get().RemoveTabSet(&tab_set_);
}

void OpenGameWindow(CCefSingleBrowserWnd& host, const CefString& url) {
  // A stack object is enough because Run does not return until the modal loop has ended.
  CCefGameWnd window(&host, host.GetPrimaryAccountId());
  host.AddGameWnd(&window);
  window.SetGameUrl(CDuiString(url.ToString16()));
  window.Run();
  // However the window went, it is off the list before the object goes.
  host.RemoveGameWnd(&window);
}

UINT CCefGameWnd::Run() {
  if (Create(nullptr, kTitle, kStyle, kExStyle) == nullptr)
    return 0;
  if (restoring_ && !restore_maximized_ && restore_rect_.right > restore_rect_.left) {
    ::ShowWindow(hwnd_, SW_SHOWNORMAL);
    ShowMaximizedButtons(false);
    SetWindowPos(hwnd_, nullptr, restore_rect_.left, restore_rect_.top,
                 restore_rect_.right - restore_rect_.left, restore_rect_.bottom - restore_rect_.top,
                 SWP_NOZORDER);
  } else if (!IsZoomed(hwnd_)) {
    CenterWindow();
  }
  // Not ShowModal: it would show the window normal and undo the maximised start.
  const int result = RunModalLoop(hwnd_);
  return result < 0 ? 0 : static_cast<UINT>(result);
}

// The tab set opens its tabs from its own copy of the address, so this has to come before Run:
// InitWindow may already open the first tab.
void CCefGameWnd::SetGameUrl(const CDuiString& url) {
  CGameWnd::SetGameUrl(url);
  tab_set_.SetGameUrl(url);
}

CControlUI* CCefGameWnd::CreateControl(LPCTSTR /*pstrClass*/) {
  return nullptr;  // the layout has stock controls only
}

void CCefGameWnd::InitWindow() {
  ::ShowWindow(hwnd_, SW_SHOWMAXIMIZED);
  ShowMaximizedButtons(true);
  SetIcon(kIconResourceId);

  tab_set_.Attach(hwnd_,
                  dynamic_cast<CContainerUI*>(paint_manager_.FindControl(u"HLayout_TitleBar_Tab")),
                  dynamic_cast<CTabLayoutUI*>(paint_manager_.FindControl(u"Tab_Browser")),
                  paint_manager_.FindControl(u"Btn_NewLabel"), this);
  CBrowserEventRouter::Get().SetCurrentTabSet(&tab_set_);

  if (CControlUI* boss = paint_manager_.FindControl(u"boss_btn")) {
    CDuiString text = u"老板键 (";
    text += CDuiString::FromUtf8(kelvo::hotkey::BossKeyText());
    text += u")";
    boss->SetText(text);
  }
  BuildSidebar();
  ShowMuteState();
  mute_watch_ =
      WatchProcessMute([hwnd = hwnd_](bool) { ::PostMessageW(hwnd, kWmShowMuteState, 0, 0); });
  StartSleepTimers();
}

void CCefGameWnd::ShowMuteState() {
  // Selected is sound on.
  if (auto* option = dynamic_cast<COptionUI*>(paint_manager_.FindControl(u"mute_opt")))
    option->Selected(!IsProcessMuted(), false);
}

LRESULT CCefGameWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (OnWindowMessage(uMsg, wParam, lParam))
    return 0;
  return CGameWnd::HandleMessage(uMsg, wParam, lParam);
}

bool CCefGameWnd::OnWindowMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (OnSessionMessage(uMsg, wParam) || OnSleepMessage(uMsg, wParam))
    return true;
  const int id = static_cast<int>(wParam);
  switch (uMsg) {
    case WM_TAB_LOADEND:
      registry_->OnPageLoaded(id);
      return true;
    case WM_TAB_POPUP:
      if (std::unique_ptr<CefString> url = TakeMessageText(lParam))
        registry_->OnPopupRequested(id, *url);
      return true;
    case WM_TAB_TITLE:
      if (std::unique_ptr<CefString> title = TakeMessageText(lParam))
        registry_->OnTitleChanged(id, *title);
      return true;
    case WM_TAB_CREATED:
      registry_->OnBrowserCreated(id);
      return true;
    case WM_TAB_REFRESH:
      registry_->ReloadFocusedTab();
      return true;
    case WM_TAB_DOWNLOAD:
      registry_->OnDownloadStarted(id);
      return true;
    case WM_ADD_TRUMPET_ITEM:
      AddTrumpetItem(id);
      return true;
    case WM_TAB_CLOSE_CLICKED:
      registry_->OnTabCloseClicked(id, static_cast<int>(lParam));
      return true;
    case WM_TAB_FULLSCREEN:
      registry_->OnPageFullScreenChanged(id, lParam != 0);
      return true;
    case kWmShowMuteState:
      ShowMuteState();
      return true;
    case kWmTrumpetSeeded:
      FinishSeed();
      return true;
    default:
      // Anything else of the client's range that reaches a game window is dropped here, its
      // text freed.
      if (uMsg >= WM_TAB_FIRST && uMsg <= WM_TAB_LAST) {
        FreeMessagePayload(uMsg, lParam);
        return true;
      }
      return false;
  }
}

LRESULT CCefGameWnd::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  // However the window goes (a system close included), its browsers are closed, it leaves the
  // registry, and the tab events of the windows that remain go to the most recent one of them.
  mute_watch_.Reset();
  GiveBackWakeTurn();
  seed_.reset();  // the list is on disk before the window goes
  tab_set_.RemoveAllTabs();
  registry_->RemoveGameWnd(this);
  // A close of the desktop's is the user's too; at the client's end the registry records nothing.
  registry_->OnSessionChanged();
  CBrowserEventRouter::Get().RemoveTabSet(&tab_set_);
  bHandled = TRUE;
  return 0;
}

void CCefGameWnd::Notify(TNotifyUI& msg) {
  tab_set_.OnTabNotify(msg);
  if (msg.sType == DUI_MSGTYPE_TABSELECT && msg.pSender != nullptr &&
      msg.pSender == tab_set_.GetTabPages())
    OnTabSelected();
  if (msg.sType != DUI_MSGTYPE_CLICK || msg.pSender == nullptr) {
    CGameWnd::Notify(msg);
    return;
  }
  const CDuiString name = msg.pSender->GetName();
  if (name.CompareNoCase(u"closebtn") == 0) {
    CloseWindow();
  } else if (name.CompareNoCase(u"add_trumpet_account") == 0 ||
             name.CompareNoCase(u"Btn_NewLabel") == 0) {
    AddAccountTab();
  } else if (name.CompareNoCase(u"hide_trumpet_list_btn") == 0) {
    kelvo::SaveCacheRecord("trumpet_navigation", "hide");
    ShowControl(u"trumpet_navigation", false);
  } else if (name.CompareNoCase(u"trumpet_manager_btn") == 0) {
    kelvo::SaveCacheRecord("trumpet_navigation", "show");
    ShowControl(u"trumpet_navigation", true);
  } else if (name.CompareNoCase(u"full_screen_btn") == 0) {
    ToggleFullScreen();
  } else if (name.CompareNoCase(u"boss_btn") == 0) {
    if (CMainWndEvent* main = kelvo::ui::GetMainWndEvent())
      main->OnBossKey();
  } else if (name.CompareNoCase(u"mute_opt") == 0) {
    // The option flips after the click: selected now means sound on, so this click mutes.
    if (auto* option = dynamic_cast<COptionUI*>(msg.pSender))
      SetProcessMuted(option->IsSelected());
  } else {
    CGameWnd::Notify(msg);
  }
}

bool CCefGameWnd::OnTabPageLoaded(int browser_id) {
  CZURErudavuUI* page = tab_set_.FindTabPage(browser_id);
  if (page == nullptr)
    return false;
  kelvo::autologin::RunAutoLogin(*page);
  if (page->IsWaking()) {
    page->FinishWaking();
    EndWakeTurn();
  }
  OpenNextRestoredTab();
  return true;
}

void CCefGameWnd::UpdateTabCaption(int browser_id, const CefString& title) {
  tab_set_.UpdateTabCaption(browser_id, CDuiString(title.ToString16()));
}

int CCefGameWnd::GetTabCount() const {
  return tab_set_.GetTabPageCount();
}

void CCefGameWnd::OpenPopupTab(int browser_id, const CefString& url) {
  tab_set_.OpenPopupTab(browser_id, CDuiString(url.ToString16()));
}

void CCefGameWnd::CloseWindow() {
  GiveBackWakeTurn();
  tab_set_.RemoveAllTabs();
  registry_->RemoveGameWnd(this);
  registry_->OnSessionChanged();
  Close(1);
}

void CCefGameWnd::CloseGameWnd(UINT result) {
  GiveBackWakeTurn();
  tab_set_.RemoveAllTabs();
  registry_->RemoveGameWnd(this);
  Close(result);
}

void CCefGameWnd::OnLastTabClosed() {
  registry_->RemoveGameWnd(this);
  registry_->OnSessionChanged();
  Close(1);
}

// The account's item stays in the sidebar and merely changes to its closed look, so that the
// account can be opened again. Without a sidebar list nothing happens.
void CCefGameWnd::OnAccountTabClosed(int account_id) {
  CContainerUI* list = TrumpetList();
  if (list == nullptr)
    return;
  for (int i = 0; i < list->GetCount(); ++i) {
    CTrumpetCtrl* item = TrumpetItemAt(i);
    if (item != nullptr && item->GetTrumpetId() == account_id) {
      item->ShowClosed();
      return;
    }
  }
}

void CCefGameWnd::ToggleFullScreen() {
  if (IsIconic(hwnd_))
    return;
  if (full_screen_) {
    EndPageFullScreen();
    LeaveFullScreen();
  } else {
    EnterFullScreen();
  }
}

void CCefGameWnd::EnterFullScreen() {
  was_maximized_ = IsZoomed(hwnd_) != FALSE;
  // The normal place is what comes back: a maximised window is restored before it is saved.
  if (was_maximized_)
    ::ShowWindow(hwnd_, SW_SHOWNORMAL);
  saved_style_ = GetWindowLongW(hwnd_, GWL_STYLE);
  GetWindowRect(hwnd_, &saved_rect_);
  ShowControl(u"trumpet_navigation", false);
  ShowControl(u"title_layout", false);
  ShowControl(u"method_layout", false);
  // The desktop learns of it before the window covers the monitor, so the place it keeps for
  // the window is the normal one.
  kelvo::win::SetWindowFullScreen(hwnd_, true);
  SetWindowLongW(hwnd_, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE));
  SetWindowPos(hwnd_, nullptr, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
               SWP_FRAMECHANGED);
  full_screen_ = true;
  UpdateWindow(hwnd_);
}

void CCefGameWnd::LeaveFullScreen() {
  kelvo::win::SetWindowFullScreen(hwnd_, false);
  ShowControl(u"title_layout", true);
  ShowControl(u"method_layout", true);
  const std::string navigation = kelvo::LoadCacheRecord("trumpet_navigation");
  if (navigation.empty() || navigation == "show")
    ShowControl(u"trumpet_navigation", true);
  SetWindowLongW(hwnd_, GWL_STYLE, saved_style_);
  SetWindowPos(hwnd_, nullptr, saved_rect_.left, saved_rect_.top,
               saved_rect_.right - saved_rect_.left, saved_rect_.bottom - saved_rect_.top,
               SWP_FRAMECHANGED);
  full_screen_ = false;
  ::ShowWindow(hwnd_, was_maximized_ ? SW_SHOWMAXIMIZED : SW_SHOW);
  ShowMaximizedButtons(was_maximized_);
  SetForegroundWindow(hwnd_);
  UpdateWindow(hwnd_);
}

void CCefGameWnd::OneKeyClean() {
  if (IsTrue(kelvo::LoadRecord("clearmemory")))
    kelvo::ui::CleanCacheData(kelvo::GetDataDirectory() + "/cacheData");
  if (IsTrue(kelvo::LoadRecord("clearlablememory")))
    kelvo::TrimAllWorkingSets();
  const std::uint64_t closer = box_closer_.Start();
  ShowCleanUpDone();
  box_closer_.Cancel(closer);
}

void CCefGameWnd::ShowCleanUpDone() {
  MessageBoxW(hwnd_, u"清理完成", kelvo::ui::CleanUpBoxCloser::kBoxTitle, MB_OK);
}
