#include "src/ui/modify_account_wnd.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/skin/option_ui.h"
#include "platform/win/system/work_queue.h"
#include "src/data/trumpet_store.h"

// A control missing from the layout reads as empty text, which SaveAccount then rejects like an
// unfilled field.
CDuiString CModifyAccountWnd::TextOf(LPCTSTR name) const {
  CControlUI* control = paint_manager_.FindControl(name);
  return control != nullptr ? control->GetText() : CDuiString();
}

void CModifyAccountWnd::InitWindow() {
  // The listing reads no password: the form shows at once. The password may have to be opened by
  // the desktop's keyring, which may ask the user (an unlock): it is read off the window thread
  // and filled in when it comes.
  const std::vector<kelvo::TrumpetAccount> list = kelvo::TrumpetStore::ListTrumpets();
  const auto entry = std::find_if(
      list.begin(), list.end(), [this](const auto& account) { return account.id == account_id_; });
  if (entry == list.end())
    return;
  auto set_text = [this](LPCTSTR name, const std::string& utf8) {
    if (CControlUI* control = paint_manager_.FindControl(name))
      control->SetText(CDuiString::FromUtf8(utf8));
  };
  set_text(u"nickname_edit", entry->nickname);
  set_text(u"account_edit", entry->account);
  if (auto* option = dynamic_cast<COptionUI*>(paint_manager_.FindControl(u"start_game_option")))
    option->Selected(entry->auto_login, false);
  if (entry->account.empty())
    return;  // never filled: no password to read
  loading_password_ = true;
  read_password_ = std::make_shared<std::string>();
  kelvo::win::QueueWork([dialog = hwnd_, id = account_id_, password = read_password_] {
    if (const std::optional<kelvo::TrumpetAccount> found = kelvo::TrumpetStore::FindTrumpet(id))
      *password = found->password;
    // Posted after the write: the dialog reads it once the message arrives.
    PostMessageW(dialog, kPasswordReadMessage, 0, 0);
  });
}

void CModifyAccountWnd::PasswordRead() {
  loading_password_ = false;
  // What the user typed meanwhile stays.
  if (CControlUI* control = paint_manager_.FindControl(u"password_edit");
      control != nullptr && control->GetText().IsEmpty())
    control->SetText(CDuiString::FromUtf8(*read_password_));
  std::fill(read_password_->begin(), read_password_->end(), '\0');
  read_password_.reset();
  if (save_waiting_) {
    save_waiting_ = false;
    SaveAccount();
  }
}

void CModifyAccountWnd::Notify(TNotifyUI& msg) {
  if (msg.sType != DUI_MSGTYPE_CLICK || msg.pSender == nullptr)
    return;
  const CDuiString name = msg.pSender->GetName();
  // A save under way ends the dialog itself once it is stored.
  if (saving_)
    return;
  if (name.CompareNoCase(u"close_btn") == 0 || name.CompareNoCase(u"cancel_btn") == 0)
    Close(0);
  else if (name.CompareNoCase(u"ok_btn") == 0)
    SaveAccount();
}

void CModifyAccountWnd::ShowCheckMessage(const char16_t* text) {
  MessageBoxW(hwnd_, text, kCheckCaption, MB_OK);
}

bool CModifyAccountWnd::SaveAccount() {
  // A save asked for before the stored password has come waits for it.
  if (loading_password_) {
    save_waiting_ = true;
    return true;
  }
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
  // Storing the password may wait for the desktop's keyring to ask the user (a new keyring's
  // password): off the window thread, so that every window keeps painting and taking input. The
  // dialog ends when the store answers.
  saving_ = true;
  saved_nickname_ = nickname;
  const HWND dialog = hwnd_;
  kelvo::win::QueueWork([dialog, id = account_id_, nickname = std::u16string(nickname.str()),
                         account = std::u16string(account.str()),
                         password = std::u16string(password.str()), auto_login]() mutable {
    const int stored =
        kelvo::TrumpetStore::SaveTrumpetEdit(id, nickname, account, password, auto_login);
    std::fill(password.begin(), password.end(), u'\0');
    PostMessageW(dialog, kSaveDoneMessage, static_cast<WPARAM>(stored), 0);
  });
  return true;
}

void CModifyAccountWnd::SaveDone(int id) {
  saving_ = false;
  if (id == -1) {
    // Nothing was stored: the typed account stays in the dialog for another try.
    saved_nickname_ = CDuiString();
    ShowCheckMessage(kSaveFailedText);
    return;
  }
  account_id_ = id;
  Close(1);
}

LRESULT CModifyAccountWnd::HandleCustomMessage(UINT message,
                                               WPARAM wparam,
                                               LPARAM lparam,
                                               BOOL& handled) {
  if (message == kSaveDoneMessage && saving_) {
    handled = TRUE;
    SaveDone(static_cast<int>(wparam));
    return 0;
  }
  if (message == kPasswordReadMessage && loading_password_) {
    handled = TRUE;
    PasswordRead();
    return 0;
  }
  return WindowImplBase::HandleCustomMessage(message, wparam, lparam, handled);
}
