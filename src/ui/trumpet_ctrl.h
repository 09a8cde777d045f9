// CTrumpetCtrl: one alt account in a game window's sidebar ("trumpet_list"). It shows the
// account's nickname and whether the account has a tab open in this window, and offers the
// account's actions: a click opens a tab, the edit button or the menu edits it, the arrows move
// it, the menu deletes it, clears its browser storage, switches its own sound or, while it has a
// tab open, puts its tabs to sleep or wakes them. It builds its
// children in code and hit-tests the window's raw mouse messages itself (it is one of the window's
// message filters).
//
// Window thread only.
#pragma once

#include <string>

#include "platform/skin/button_ui.h"
#include "platform/skin/horizontal_layout_ui.h"
#include "platform/skin/label_ui.h"

// How sidebar items drive their game window.
class CTrumpetEvent {
 public:
  // Opens a tab for the account; the first tab of a window uses the shared storage.
  virtual void OpenTrumpet(int account_id, bool first_tab) = 0;
  virtual void RemoveTrumpetItem(int account_id) = 0;
  virtual void MoveTrumpetUp(int account_id) = 0;
  virtual void MoveTrumpetDown(int account_id) = 0;
  // Sets the account's own sound switch: kept with the account, applied to its tabs everywhere.
  virtual void SetAccountMute(int account_id, bool muted) = 0;
  // Puts the account's tabs in this window to sleep, or asks them to wake.
  virtual void SetAccountAsleep(int /*account_id*/, bool /*asleep*/) {}
  // Whether the account has tabs in this window and all of them sleep.
  virtual bool IsAccountAsleep(int /*account_id*/) const { return false; }
  // What the account's tabs in this window cost now, as their tooltips say it; empty without tabs.
  virtual CDuiString AccountCostLine(int /*account_id*/) { return {}; }

 protected:
  ~CTrumpetEvent() = default;
};

class CTrumpetCtrl : public CHorizontalLayoutUI, public IMessageFilterUI {
 public:
  // The look colours.
  static constexpr DWORD kClosedColor = 0xFFECF5FF;
  static constexpr DWORD kHoverColor = 0xFFE2EFFF;
  static constexpr DWORD kOpenedColor = 0xFFB4D3FD;
  // The menu's commands.
  static constexpr UINT kMenuEdit = 1;
  static constexpr UINT kMenuDelete = 2;
  static constexpr UINT kMenuClearCache = 3;
  static constexpr UINT kMenuMute = 4;
  static constexpr UINT kMenuSleep = 5;
  static constexpr char16_t kDeleteFailedText[] =
      u"删除失败，小号列表未能写入。请确认数据文件夹可以写入，然后重试。";

  // `record`: the account's list entry as compact JSON (only "id" and "nickname" are read).
  CTrumpetCtrl(CTrumpetEvent* owner, std::string record);
  ~CTrumpetCtrl() override;

  // The record's "id" as the store reads it; -1 when the record is no entry.
  int GetTrumpetId() const;
  bool IsOpened() const { return opened_; }
  // Opens a tab for the account (unless its id is -1) and shows the opened look.
  void ShowOpened(bool first_tab);
  // The not-opened look after the account's tab was closed (the tab set removes its folder).
  void ShowClosed();

  void EditTrumpet();
  void DeleteTrumpet();
  void ClearTrumpetCache();

  CLabelUI* GetNicknameLabel() const { return nickname_; }

  // --- CControlUI ---
  void Init() override;
  // The nickname and, while the account has a tab open here, what its tabs cost.
  CDuiString GetToolTip() const override;

  // --- IMessageFilterUI ---
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

 protected:
  // Runs the account dialog for `id`; answers the saved nickname, or nothing when cancelled.
  virtual bool RunEditDialog(int id, CDuiString* nickname);
  // Shows the menu at `point` (screen); the chosen command, 0 when dismissed.
  virtual UINT TrackMenu(HMENU menu, POINT point);

 private:
  bool InTitleRow(POINT pt) const;
  // True where the list shows this item: within its rectangle and the list's visible area.
  bool ShowsPoint(POINT pt) const;
  void ShowButtons(bool show);
  void OnRightButtonUp(POINT pt);

  bool opened_ = false;
  CTrumpetEvent* owner_;
  CLabelUI* marker_ = nullptr;
  CLabelUI* icon_ = nullptr;
  CLabelUI* nickname_ = nullptr;
  CButtonUI* edit_ = nullptr;
  CButtonUI* up_ = nullptr;
  CButtonUI* down_ = nullptr;
  std::string record_;
  bool filtering_ = false;
};
