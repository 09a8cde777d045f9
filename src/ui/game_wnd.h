// CGameWnd: the frame of every game window. It builds "Cef3Browser.xml", gives the window its
// shadow and keeps the shadow with the window, answers the frame buttons (minimise, maximise,
// restore) and keeps the maximise and restore buttons in step with the window's state. It is never
// created by itself: the game window (CCefGameWnd) derives from it.
//
// Window thread only, inside the game window's modal loop.
#pragma once

#include <memory>

#include "platform/skin/window_impl_base.h"
#include "src/ui/window_shadow.h"

class CGameWnd : public WindowImplBase {
 public:
  CGameWnd() = default;
  ~CGameWnd() override = default;

  virtual void SetGameUrl(const CDuiString& url) { game_url_ = url; }
  const CDuiString& GetGameUrl() const { return game_url_; }
  kelvo::ui::WindowShadow* GetShadow() const { return shadow_.get(); }

  // --- WindowImplBase ---
  void Notify(TNotifyUI& msg) override;

 protected:
  CDuiString GetSkinFolder() override { return u"Res"; }
  CDuiString GetSkinFile() override { return u"Cef3Browser.xml"; }
  LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnVisibleChanged(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnGetMinMaxInfo(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

  // Shows `maxbtn` and hides `restorebtn`, or the other way round.
  void ShowMaximizedButtons(bool maximized);
  // Shows or hides a control of the layout by name.
  void ShowControl(LPCTSTR name, bool show);

 private:
  CDuiString game_url_;
  std::unique_ptr<kelvo::ui::WindowShadow> shadow_;
};
