#include "src/ui/modify_account_wnd.h"

#include "platform/skin/option_ui.h"
#include "src/data/trumpet_store.h"

CDuiString CModifyAccountWnd::TextOf(LPCTSTR name) const {
  CControlUI* control = paint_manager_.FindControl(name);
  return control != nullptr ? control->GetText() : CDuiString();
}

void CModifyAccountWnd::InitWindow() {
  const std::optional<kelvo::TrumpetAccount> entry = kelvo::TrumpetStore::FindTrumpet(account_id_);
  if (!entry)
    return;
  auto set_text = [this](LPCTSTR name, const std::string& utf8) {
    if (CControlUI* control = paint_manager_.FindControl(name))
      control->SetText(CDuiString::FromUtf8(utf8));
  };
  set_text(u"nickname_edit", entry->nickname);
  set_text(u"account_edit", entry->account);
  set_text(u"password_edit", entry->password);
  if (auto* option = dynamic_cast<COptionUI*>(paint_manager_.FindControl(u"start_game_option")))
    option->Selected(entry->auto_login, false);
}

void CModifyAccountWnd::Notify(TNotifyUI& msg) {
  if (msg.sType != DUI_MSGTYPE_CLICK || msg.pSender == nullptr)
    return;
  const CDuiString name = msg.pSender->GetName();
  if (name.CompareNoCase(u"close_btn") == 0 || name.CompareNoCase(u"cancel_btn") == 0)
    Close(0);
  else if (name.CompareNoCase(u"ok_btn") == 0)
    SaveAccount();
}

void CModifyAccountWnd::ShowCheckMessage(const char16_t* text) {
  MessageBoxW(hwnd_, text, kCheckCaption, MB_OK);
}

bool CModifyAccountWnd::SaveAccount() {
  const CDuiString nickname = TextOf(u"nickname_edit");
  const CDuiString account = TextOf(u"account_edit");
  const CDuiString password = TextOf(u"password_edit");
  const auto* option = dynamic_cast<COptionUI*>(paint_manager_.FindControl(u"start_game_option"));
  const bool auto_login = option != nullptr && option->IsSelected();
  // Only emptiness is checked: spaces are content.
  if (nickname.IsEmpty()) {
    ShowCheckMessage(u"请填写昵称");
    return false;
  }
  if (account.IsEmpty()) {
    ShowCheckMessage(u"请填写账号");
    return false;
  }
  if (password.IsEmpty()) {
    ShowCheckMessage(u"请填写密码");
    return false;
  }
  const int id = kelvo::TrumpetStore::SaveTrumpetEdit(account_id_, nickname.str(), account.str(),
                                                      password.str(), auto_login);
  if (id == -1) {
    ShowCheckMessage(kSaveFailedText);
    return false;
  }
  account_id_ = id;
  saved_nickname_ = nickname;
  Close(1);
  return true;
}
