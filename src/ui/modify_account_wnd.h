// CModifyAccountWnd: the account dialog. It edits one alt account (nickname, login name,
// password, automatic login) and stores it through the account store; it runs modal over its game
// window and ends with 1 after a save, 0 otherwise. Window thread only.
#pragma once

#include "platform/skin/window_impl_base.h"

class CModifyAccountWnd : public WindowImplBase {
 public:
  static constexpr DWORD kStyle = 0x12CF0000;  // WS_VISIBLE | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW
  static constexpr DWORD kExStyle = 0x10;      // WS_EX_ACCEPTFILES
  static constexpr char16_t kCheckCaption[] = u"编辑小号提示";
  // The store could not keep the form (the list cannot be written, or the password cannot be
  // protected): the dialog stays open with the texts as typed.
  static constexpr char16_t kSaveFailedText[] =
      u"保存失败，小号信息未能写入。请确认数据文件夹可以写入、系统密钥环已解锁，然后重试。";

  explicit CModifyAccountWnd(int account_id) : account_id_(account_id) {}

  // The id the entry was stored under after a save (the opener's id before).
  int GetAccountId() const { return account_id_; }
  // The nickname as saved (valid after a result of 1).
  const CDuiString& GetSavedNickname() const { return saved_nickname_; }

  // Checks the form and stores it; false (the dialog stays open, nothing changed) when a check or
  // the store failed.
  bool SaveAccount();

  // --- WindowImplBase ---
  void InitWindow() override;
  void Notify(TNotifyUI& msg) override;

 protected:
  LPCTSTR GetWindowClassName() const override { return u"modify_account"; }
  CDuiString GetSkinFolder() override { return u"skin"; }
  CDuiString GetSkinFile() override { return u"modify_account.xml"; }

  // Tells the user what is missing (a message box owned by the dialog).
  virtual void ShowCheckMessage(const char16_t* text);

 private:
  CDuiString TextOf(LPCTSTR name) const;

  int account_id_;
  CDuiString saved_nickname_;
};
