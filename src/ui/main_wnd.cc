#include "src/ui/main_wnd.h"

#include <algorithm>

#include "platform/win/desktop/hotkeys.h"
#include "platform/win/desktop/tray_icon.h"
#include "platform/win/windows/icon_resource.h"
#include "src/browser/browser_event_router.h"
#include "src/browser/cef_single_browser_ui.h"
#include "src/browser/window_messages.h"
#include "src/net/usage_report.h"
#include "src/ui/cef_game_wnd.h"
#include "src/ui/main_wnd_hit_test.h"

namespace {

constexpr DWORD kShadowTopLevelFlags = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
// Hotkey actions are registered under the ids 1..6 (the page binds them).
constexpr WPARAM kFirstHotkeyId = 1;
constexpr WPARAM kLastHotkeyId = 6;

}  // namespace

CMainWnd::CMainWnd() = default;

CMainWnd::~CMainWnd() {
  RemoveTrayIcon();
  if (kelvo::ui::GetMainWndEvent() == this)
    kelvo::ui::PublishMainWnd(nullptr, nullptr);
  CBrowserEventRouter::Get().RemoveTabSet(&tab_set_);
}

CControlUI* CMainWnd::CreateControl(LPCTSTR pstrClass) {
  if (pstrClass == nullptr || CDuiString(pstrClass) != u"CEF3Browser")
    return nullptr;
  auto* lobby = new CCefSingleBrowserUI();  // the control tree owns it from here
  lobby->SetOwnerHwnd(hwnd_);
  lobby->SetAccountId(-1);
  // Each popup of the lobby page becomes a game window.
  lobby->SetGameWindowOpener(&OpenGameWindow);
  // The report service hears of the start before the lobby is asked for.
  if (kelvo::CStartReport* report = start_report_) {
    lobby->SetFirstLoadGate(
        [report](HWND window, UINT message) { report->NotifyWhenDone(window, message); });
  }
  lobby_ = lobby;
  return lobby;
}

void CMainWnd::Notify(TNotifyUI& msg) {
  // The main window's tab set (none of its controls exist in this skin) sees every notification
  // first once game windows bring it.
  WindowImplBase::Notify(msg);
}

LRESULT CMainWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // Tab events reach this window when the game window that sent them went away before they were
  // handled (its tab set falls back to this one); their texts belong to whoever gets them last.
  if (CarriesText(uMsg)) {
    FreeMessagePayload(uMsg, lParam);
    return 0;
  }
  switch (uMsg) {
    case WM_SHOWWINDOW:
      if (shadow_ && shadow_->GetHWND() != nullptr)
        ::ShowWindow(shadow_->GetHWND(), wParam == 0 ? SW_HIDE : SW_SHOWNORMAL);
      break;
    case WM_HOTKEY:
      if (wParam >= kFirstHotkeyId && wParam <= kLastHotkeyId) {
        OnHotkey(wParam);
        return 0;
      }
      break;
    case WM_TRAY_NOTIFY:
      OnTrayNotify(lParam);
      return 0;
    case WM_SET_HOTKEY:
      UnregisterHotKey(hwnd_, static_cast<int>(wParam));
      RegisterHotKey(hwnd_, static_cast<int>(wParam), HIWORD(static_cast<std::uintptr_t>(lParam)),
                     LOWORD(static_cast<std::uintptr_t>(lParam)));
      return 0;
    case WM_SET_PRIMARY_ACCOUNT:
      OnSetPrimaryAccount(static_cast<int>(wParam));
      return 0;
    case kOfferSessionMessage:
      OnSessionOffer();
      return 0;
    case SessionRestorer::kOpenNextMessage:
      if (restorer_ && !closed_)
        restorer_->OpenNext();
      return 0;
    case WM_ENDSESSION:
      // The session ends (logout, or the process asked to terminate): close as the user would,
      // game windows first, with the close report, so the engine never goes down under a browser.
      if (wParam != 0) {
        BOOL handled = FALSE;
        OnClose(WM_CLOSE, 0, 0, handled);
      }
      return 0;
    default:
      break;
  }
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

LRESULT CMainWnd::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  const LRESULT result = WindowImplBase::OnCreate(uMsg, wParam, lParam, bHandled);
  if (result != 0)
    return result;
  if (paint_manager_.HasWindowShadow()) {
    auto shadow = std::make_unique<kelvo::ui::WindowShadow>();
    if (shadow->CreateFor(hwnd_) != nullptr)
      shadow_ = std::move(shadow);
  }
  if (HICON icon = LoadIconW(CPaintManagerUI::GetResourceDll(), MAKEINTRESOURCEW(kIconResourceId)))
    ::PostMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  bHandled = TRUE;
  return 0;
}

void CMainWnd::InitWindow() {
  paint_manager_.SetDPI(GetDeviceCaps(paint_manager_.GetPaintDC(), LOGPIXELSX));
  tab_set_.Attach(hwnd_, nullptr, nullptr, nullptr, nullptr);
  CBrowserEventRouter::Get().SetCurrentTabSet(&tab_set_);

  tray_ = NOTIFYICONDATAW{};
  tray_.hWnd = hwnd_;
  tray_.uID = kTrayIconId;
  tray_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  tray_.uCallbackMessage = WM_TRAY_NOTIFY;
  tray_.hIcon = LoadIconW(CPaintManagerUI::GetResourceDll(), MAKEINTRESOURCEW(kIconResourceId));
  const int length = GetWindowTextW(hwnd_, tray_.szTip, static_cast<int>(std::size(tray_.szTip)));
  tray_.szTip[std::max(0, length)] = 0;
  tray_added_ = Shell_NotifyIconW(NIM_ADD, &tray_) != FALSE;
  // Tray hosts that show the icon's menu themselves get the same menu up front.
  if (tray_added_) {
    if (HMENU menu = CreateTrayMenu()) {
      SetNotifyIconMenu(hwnd_, kTrayIconId, menu);
      DestroyMenu(menu);
    }
  }

  kelvo::ui::PublishMainWnd(this, hwnd_);
  // After the lobby's host window exists, which the layout makes after this.
  PostMessageW(hwnd_, kOfferSessionMessage, 0, 0);
}

void CMainWnd::RemoveTrayIcon() {
  if (!tray_added_)
    return;
  Shell_NotifyIconW(NIM_DELETE, &tray_);
  tray_added_ = false;
}

void CMainWnd::OnTrayNotify(LPARAM mouse_message) {
  if (mouse_message == WM_LBUTTONDOWN) {
    OnShowAll(true);
    return;
  }
  if (mouse_message != WM_RBUTTONDOWN)
    return;
  POINT cursor{};
  GetCursorPos(&cursor);
  SetForegroundWindow(hwnd_);
  HMENU menu = CreateTrayMenu();
  if (menu == nullptr)
    return;
  const UINT command = TrackTrayMenu(menu, cursor);
  DestroyMenu(menu);
  if (command == kTrayCommandExit) {
    RemoveTrayIcon();
    OnExitApp();
  } else if (command == kTrayCommandShow) {
    OnShowAll(true);
  }
}

HMENU CMainWnd::CreateTrayMenu() {
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr)
    return nullptr;
  AppendMenuW(menu, MF_STRING, kTrayCommandShow, u"显示主界面");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, kTrayCommandExit, u"退出");
  return menu;
}

UINT CMainWnd::TrackTrayMenu(HMENU menu, POINT point) {
  return static_cast<UINT>(
      TrackPopupMenu(menu, TPM_RETURNCMD, point.x, point.y, 0, hwnd_, nullptr));
}

void CMainWnd::OnHotkey(WPARAM id) {
  switch (id) {
    case 1:
      OnNewTab();
      break;
    case 2:
      OnBossKey();
      break;
    case 3:
      OnFullScreen();
      break;
    case 4:
      OnRefresh();
      break;
    case 5:
      OnSwitchTab();
      break;
    case 6:
      OnOneKeyClean();
      break;
    default:
      break;
  }
}

void CMainWnd::OnSetPrimaryAccount(int account_id) {
  primary_account_id_ = account_id;
  if (lobby_ == nullptr)
    return;
  lobby_->SetAccountId(account_id);
  if (CCefSingleBrowserWnd* host = lobby_->GetHostWnd())
    host->SetPrimaryAccountId(account_id);
}

LRESULT CMainWnd::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = TRUE;
  if (closed_)
    return 0;
  closed_ = true;
  if (restorer_)
    restorer_->Stop();
  // A close from the window manager or the session does not come through OnExitApp: the game
  // windows go here as well, so the engine never shuts down under an open browser.
  CloseAllGameWindows();
  for (WPARAM id = kFirstHotkeyId; id <= kLastHotkeyId; ++id)
    UnregisterHotKey(hwnd_, static_cast<int>(id));
  // Gone from the screen first: the report may take its time limit, and a window nobody can use
  // must not stand there meanwhile.
  ::ShowWindow(hwnd_, SW_HIDE);
  SendCloseReport();
  RemoveTrayIcon();
  PostQuitMessage(0);
  return 0;
}

void CMainWnd::SendCloseReport() {
  kelvo::SendCloseReport();
}

LRESULT CMainWnd::OnNcCalcSize(UINT, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  bHandled = TRUE;
  if (wParam != 0 && lParam != 0) {
    auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
    params->rgrc[2] = params->rgrc[1];
    params->rgrc[1] = params->rgrc[0];
  }
  return 0;
}

LRESULT CMainWnd::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
  bHandled = TRUE;
  RECT window{};
  GetWindowRect(hwnd_, &window);
  const LRESULT hit = kelvo::ui::MainWndHitTest(window, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
  // The notice that stands in for a lobby page that failed has its own band to move the window by.
  POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ScreenToClient(hwnd_, &pt);
  if (hit == HTCLIENT && lobby_ != nullptr && lobby_->InNoticeMoveBand(pt))
    return HTCAPTION;
  return hit;
}

LRESULT CMainWnd::OnMove(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = TRUE;
  if (paint_manager_.HasWindowShadow() && shadow_ && shadow_->GetHWND() != nullptr) {
    RECT window{};
    GetWindowRect(hwnd_, &window);
    SetWindowPos(shadow_->GetHWND(), nullptr, window.left - kelvo::ui::kShadowLeft,
                 window.top - kelvo::ui::kShadowTop, 0, 0, kShadowTopLevelFlags);
  }
  return 0;
}

LRESULT CMainWnd::OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // The base gives the window the layout's round corners (not when minimised).
  WindowImplBase::OnSize(uMsg, wParam, lParam, bHandled);
  if (shadow_ && shadow_->GetHWND() != nullptr && paint_manager_.HasWindowShadow())
    ::SendMessageW(shadow_->GetHWND(), WM_SIZE, wParam, lParam);
  bHandled = FALSE;
  return 0;
}
