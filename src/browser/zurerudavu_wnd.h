// CZURErudavuWnd: the child window of one game tab. The tab's client handler posts its engine
// notifications here; the window puts a newly created browser in place, lets its tab handle the
// end of the page's web process and a finished load, and hands everything to the tab-event router.
// After WM_CLOSE (or once its tab is gone) nothing more is forwarded. The object deletes itself
// after its window's last message. Window thread only.
#pragma once

#include "platform/skin/window_wnd.h"

class CZURErudavuUI;

class CZURErudavuWnd : public CWindowWnd {
 public:
  explicit CZURErudavuWnd(CZURErudavuUI* owner) : owner_(owner) {}

  // The tab is going away: later notifications are dropped.
  void DetachOwner() {
    owner_ = nullptr;
    closing_ = true;
  }
  bool IsClosing() const { return closing_; }

 protected:
  LPCTSTR GetWindowClassName() const override { return u"CZURErudavuWnd"; }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;

 private:
  friend class CZURErudavuUI;  // deletes an object whose window was never created
  ~CZURErudavuWnd() override = default;

  CZURErudavuUI* owner_;
  bool closing_ = false;
};
