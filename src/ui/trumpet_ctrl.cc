#include "src/ui/trumpet_ctrl.h"

#include <nlohmann/json.hpp>

#include "platform/skin/paint_manager_ui.h"
#include "src/browser/browser_cache_folder.h"
#include "src/data/data_directory.h"
#include "src/data/trumpet_store.h"
#include "src/ui/modify_account_wnd.h"

namespace {

// A visible marker takes 20 pixels of left padding and 6 of width, so 7 more put the icon at 20 +
// 6 + 7 = 33, the same place it has while the marker is hidden.
constexpr RECT kIconClosedPadding{33, 12, 0, 0};
constexpr RECT kIconOpenedPadding{7, 12, 0, 0};

// These macros keep the sign, which matters for points left of or above the origin.
POINT PointOf(LPARAM lparam) {
  return POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
}

}  // namespace

CTrumpetCtrl::CTrumpetCtrl(CTrumpetEvent* owner, std::string record)
    : owner_(owner), record_(std::move(record)) {
  SetBkColor(kClosedColor);
}

CTrumpetCtrl::~CTrumpetCtrl() {
  // The filter was registered by plain pointer, so it has to be withdrawn before the item goes.
  if (filtering_ && GetManager() != nullptr)
    GetManager()->RemoveMessageFilter(this);
}

int CTrumpetCtrl::GetTrumpetId() const {
  // Read as the store reads it, so that the item and the store agree on which account it is.
  return kelvo::TrumpetStore::EntryId(nlohmann::json::parse(record_, nullptr, false)).value_or(-1);
}

void CTrumpetCtrl::Init() {
  CHorizontalLayoutUI::Init();
  if (GetManager() != nullptr && !filtering_)
    filtering_ = GetManager()->AddMessageFilter(this);
  if (marker_ != nullptr)
    return;  // the children are built once

  auto marker = std::make_unique<CLabelUI>();
  marker->ApplyAttributeList(
      u"width=\"6\" height=\"11\" padding=\"20,13,0,0\" bkimage=\"images\\ico_img_03.png\" "
      u"mouse=\"false\"");
  marker->SetVisible(false);
  auto icon = std::make_unique<CLabelUI>();
  icon->ApplyAttributeList(
      u"width=\"16\" height=\"16\" padding=\"33,12,0,0\" bkimage=\"images\\ico_img_11.png\" "
      u"mouse=\"false\"");
  auto nickname = std::make_unique<CLabelUI>();
  // The labels leave the pointer to the item, whose tooltip they would hide.
  nickname->ApplyAttributeList(u"width=\"70\" padding=\"5,5,5,0\" mouse=\"false\"");
  const nlohmann::json record = nlohmann::json::parse(record_, nullptr, false);
  if (record.is_object() && record.contains("nickname") && record["nickname"].is_string())
    nickname->SetText(CDuiString::FromUtf8(record["nickname"].get<std::string>()));
  auto edit = std::make_unique<CButtonUI>();
  edit->ApplyAttributeList(u"width=\"50\" textcolor=\"0xFF3185FA\"");
  edit->SetText(u"编辑");
  edit->SetVisible(false);
  auto up = std::make_unique<CButtonUI>();
  up->ApplyAttributeList(
      u"width=\"13\" height=\"10\" padding=\"5,12,0,0\" bkimage=\"images\\move_up.png\"");
  up->SetVisible(false);
  auto down = std::make_unique<CButtonUI>();
  down->ApplyAttributeList(
      u"width=\"13\" height=\"10\" padding=\"5,12,0,0\" bkimage=\"images\\move_down.png\"");
  down->SetVisible(false);

  marker_ = marker.get();
  icon_ = icon.get();
  nickname_ = nickname.get();
  edit_ = edit.get();
  up_ = up.get();
  down_ = down.get();
  Add(marker.release());
  Add(icon.release());
  Add(nickname.release());
  Add(edit.release());
  Add(up.release());
  Add(down.release());
}

CDuiString CTrumpetCtrl::GetToolTip() const {
  CDuiString tip = nickname_ != nullptr ? nickname_->GetText() : CDuiString();
  if (!opened_ || owner_ == nullptr)
    return tip;
  const CDuiString cost = owner_->AccountCostLine(GetTrumpetId());
  if (!cost.IsEmpty()) {
    if (!tip.IsEmpty())
      tip += u"\n";
    tip += cost;
  }
  return tip;
}

void CTrumpetCtrl::ShowButtons(bool show) {
  for (CControlUI* button : {static_cast<CControlUI*>(edit_), static_cast<CControlUI*>(up_),
                             static_cast<CControlUI*>(down_)}) {
    // Every mouse move comes through here, so SetVisible is called only on a real change.
    if (button != nullptr && button->IsVisible() != show)
      button->SetVisible(show);
  }
}

void CTrumpetCtrl::ShowOpened(bool first_tab) {
  const int id = GetTrumpetId();
  // opened_ is set only at the end, so IsOpened() still answers false while the owner opens the
  // tab.
  if (id != -1 && owner_ != nullptr)
    owner_->OpenTrumpet(id, first_tab);
  if (marker_ != nullptr)
    marker_->SetVisible(true);
  ShowButtons(false);
  if (icon_ != nullptr)
    icon_->SetPadding(kIconOpenedPadding);
  SetBkColor(kOpenedColor);
  opened_ = true;
}

void CTrumpetCtrl::ShowClosed() {
  if (marker_ != nullptr)
    marker_->SetVisible(false);
  if (icon_ != nullptr)
    icon_->SetPadding(kIconClosedPadding);
  SetBkColor(kClosedColor);
  // The closed tab's cache folder is removed by the tab set once its browser is gone.
  opened_ = false;
}

bool CTrumpetCtrl::InTitleRow(POINT pt) const {
  CControlUI* title =
      GetManager() != nullptr ? GetManager()->FindControl(u"trumpet_navigation_title") : nullptr;
  return title != nullptr && RectContains(title->GetPos(), pt);
}

bool CTrumpetCtrl::ShowsPoint(POINT pt) const {
  // The item's rectangle runs on past the list's edges when the list holds more items than fit
  // or is scrolled: there it lies under the sidebar's title, the add button or the tool row. The
  // point is the item's only where the window's own hit test finds the item (or one of its
  // children) there, that is where the list shows it.
  if (GetManager() == nullptr || !RectContains(GetPos(), pt))
    return false;
  for (const CControlUI* hit = GetManager()->FindControl(pt); hit != nullptr;
       hit = hit->GetParent()) {
    if (hit == this)
      return true;
  }
  return false;
}

LRESULT CTrumpetCtrl::MessageHandler(UINT uMsg, WPARAM, LPARAM lParam, bool& bHandled) {
  bHandled = false;
  if (!IsVisible())
    return 0;
  const POINT pt = PointOf(lParam);
  switch (uMsg) {
    case WM_LBUTTONDOWN: {
      if (InTitleRow(pt) || !ShowsPoint(pt))
        break;
      if (edit_ != nullptr && RectContains(edit_->GetPos(), pt)) {
        EditTrumpet();
      } else if (up_ != nullptr && RectContains(up_->GetPos(), pt)) {
        if (owner_ != nullptr)
          owner_->MoveTrumpetUp(GetTrumpetId());
      } else if (down_ != nullptr && RectContains(down_->GetPos(), pt)) {
        if (owner_ != nullptr)
          owner_->MoveTrumpetDown(GetTrumpetId());
      } else if (!opened_) {
        ShowOpened(false);
      } else if (owner_ != nullptr && owner_->IsAccountAsleep(GetTrumpetId())) {
        // The account's tabs here all sleep: a click on it asks them to wake.
        owner_->SetAccountAsleep(GetTrumpetId(), false);
      }
      break;
    }
    case WM_MOUSEMOVE: {
      const bool over = ShowsPoint(pt) && !InTitleRow(pt);
      ShowButtons(over);
      if (!opened_)
        SetBkColor(over ? kHoverColor : kClosedColor);
      break;
    }
    case WM_RBUTTONUP:
      if (ShowsPoint(pt))
        OnRightButtonUp(pt);
      break;
    default:
      break;
  }
  return 0;
}

void CTrumpetCtrl::OnRightButtonUp(POINT /*pt*/) {
  POINT cursor{};
  GetCursorPos(&cursor);
  const HWND window = GetManager() != nullptr ? GetManager()->GetPaintWindow() : nullptr;
  SetForegroundWindow(window);
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr)
    return;
  AppendMenuW(menu, MF_STRING, kMenuEdit, u"修改账号");
  AppendMenuW(menu, MF_STRING, kMenuDelete, u"删除账号");
  AppendMenuW(menu, MF_STRING, kMenuClearCache, u"清除缓存");
  bool muted = false;
  for (const kelvo::TrumpetAccount& account : kelvo::TrumpetStore::ListTrumpets()) {
    if (account.id == GetTrumpetId()) {
      muted = account.muted;
      break;
    }
  }
  AppendMenuW(menu, MF_STRING, kMenuMute, muted ? u"取消静音此账号" : u"静音此账号");
  const bool asleep = owner_ != nullptr && owner_->IsAccountAsleep(GetTrumpetId());
  if (opened_)
    AppendMenuW(menu, MF_STRING, kMenuSleep, asleep ? u"唤醒此账号" : u"休眠此账号");
  const UINT command = TrackMenu(menu, cursor);
  DestroyMenu(menu);
  switch (command) {
    case kMenuEdit:
      EditTrumpet();
      break;
    case kMenuDelete:
      DeleteTrumpet();  // may destroy this item (after the current message)
      break;
    case kMenuClearCache:
      ClearTrumpetCache();
      break;
    case kMenuMute:
      if (owner_ != nullptr && GetTrumpetId() != -1)
        owner_->SetAccountMute(GetTrumpetId(), !muted);
      break;
    case kMenuSleep:
      if (owner_ != nullptr && GetTrumpetId() != -1)
        owner_->SetAccountAsleep(GetTrumpetId(), !asleep);
      break;
    default:
      break;
  }
}

UINT CTrumpetCtrl::TrackMenu(HMENU menu, POINT point) {
  const HWND window = GetManager() != nullptr ? GetManager()->GetPaintWindow() : nullptr;
  // TPM_RETURNCMD makes the call return the chosen id rather than post WM_COMMAND; the ids start
  // at 1, so 0 can only mean that nothing was chosen.
  return static_cast<UINT>(
      TrackPopupMenu(menu, TPM_RETURNCMD, point.x, point.y, 0, window, nullptr));
}

bool CTrumpetCtrl::RunEditDialog(int id, CDuiString* nickname) {
  const HWND window = GetManager() != nullptr ? GetManager()->GetPaintWindow() : nullptr;
  CModifyAccountWnd dialog(id);
  if (dialog.Create(window, u"游戏管理", CModifyAccountWnd::kStyle, CModifyAccountWnd::kExStyle) ==
      nullptr) {
    return false;
  }
  dialog.CenterWindow();
  if (dialog.ShowModal() != 1)
    return false;
  *nickname = dialog.GetSavedNickname();
  return true;
}

void CTrumpetCtrl::EditTrumpet() {
  CDuiString nickname;
  // The dialog runs a nested loop: the item may be gone when it returns, so it is held alive.
  const CPaintManagerUI::CleanupScope scope(GetManager());
  // Only the label changes; record_ keeps the text the item was built with.
  if (RunEditDialog(GetTrumpetId(), &nickname) && nickname_ != nullptr)
    nickname_->SetText(nickname);
}

void CTrumpetCtrl::DeleteTrumpet() {
  const int id = GetTrumpetId();
  if (id == -1)
    return;
  if (kelvo::TrumpetStore::RemoveTrumpet(id)) {
    if (owner_ != nullptr)
      owner_->RemoveTrumpetItem(id);
    return;
  }
  // Gone already (another window deleted it): nothing to say. Still listed: the write failed, and
  // the item stays as the account does.
  for (const kelvo::TrumpetAccount& account : kelvo::TrumpetStore::ListTrumpets()) {
    if (account.id == id) {
      const HWND window = GetManager() != nullptr ? GetManager()->GetPaintWindow() : nullptr;
      MessageBoxW(window, kDeleteFailedText, CModifyAccountWnd::kCheckCaption, MB_OK);
      return;
    }
  }
}

void CTrumpetCtrl::ClearTrumpetCache() {
  const int id = GetTrumpetId();
  if (id == -1 || kelvo::GetAppDataPath().empty())
    return;
  // An open tab of the account keeps its login; only its caches go then.
  ClearCacheFolder(BrowserCacheFolder(id, false));
}
