// CRestoreSessionWnd: the one-time offer at start to reopen the game windows that were open when
// the client last ended. It runs modal over the main window and ends with 1 for "恢复", 0 for
// "忽略" or a close. Window thread only.
#pragma once

#include <cstddef>

#include "platform/skin/window_impl_base.h"

class CRestoreSessionWnd : public WindowImplBase {
 public:
  static constexpr DWORD kStyle = 0x12CF0000;  // WS_VISIBLE | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW
  static constexpr DWORD kExStyle = 0;

  CRestoreSessionWnd(std::size_t windows, std::size_t tabs) : windows_(windows), tabs_(tabs) {}

  // --- WindowImplBase ---
  void InitWindow() override;
  void Notify(TNotifyUI& msg) override;

 protected:
  LPCTSTR GetWindowClassName() const override { return u"restore_session"; }
  CDuiString GetSkinFolder() override { return u"skin"; }
  CDuiString GetSkinFile() override { return u"restore_session.xml"; }

 private:
  std::size_t windows_;
  std::size_t tabs_;
};
