// WindowShadow: the translucent popup that draws a soft shadow around a frameless owner window.
// It extends past the owner's rectangle by kShadowLeft / kShadowTop / kShadowRight / kShadowBottom
// pixels (the corner sizes of "shadow.png" in "shadow.xml") and follows the owner: the owner moves
// it on WM_MOVE, sends it its own WM_SIZE, and shows and hides it with itself. It is drawn as a
// layered window from the layout's shadow attributes; where no compositor runs the layer keeps it
// empty, so nothing but the owner shows.
//
// Main (window) thread only. The owner keeps the object; the window goes with the owner's window.
#pragma once

#include <unordered_map>

#include "platform/skin/paint_manager_ui.h"
#include "platform/skin/window_wnd.h"

namespace kelvo::ui {

inline constexpr int kShadowLeft = 5;
inline constexpr int kShadowTop = 3;
inline constexpr int kShadowRight = 5;
inline constexpr int kShadowBottom = 7;

class WindowShadow : public CWindowWnd, public INotifyUI {
 public:
  WindowShadow() = default;

  // Creates the shadow window for `owner` (WS_POPUP | WS_SYSMENU, WS_EX_NOACTIVATE |
  // WS_EX_TOOLWINDOW, named "shadow") and shows it without taking the focus. Null when the window
  // cannot be made; the owner then goes on without a shadow.
  HWND CreateFor(HWND owner);

  HWND owner() const { return owner_; }
  CPaintManagerUI& paint_manager() { return paint_manager_; }

  // Moves the shadow to the owner's rectangle widened by the margins, repainting.
  void FitToOwner();

  // --- INotifyUI ---
  void Notify(TNotifyUI& /*msg*/) override {}

 protected:
  LPCTSTR GetWindowClassName() const override { return u"D9000 Main Dialog"; }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  // A handler answers the message's result; clearing `handled` passes the message on to the paint
  // manager and default processing.
  using Handler = LRESULT (WindowShadow::*)(WPARAM wParam, LPARAM lParam, bool& handled);
  using MessageTable = std::unordered_map<UINT, Handler>;
  // One table for every shadow window, made on the first message any of them receives.
  static const MessageTable& Messages();

  LRESULT OnCreate(WPARAM wParam, LPARAM lParam, bool& handled);
  LRESULT OnDestroy(WPARAM wParam, LPARAM lParam, bool& handled);
  LRESULT OnEraseBackground(WPARAM wParam, LPARAM lParam, bool& handled);
  LRESULT OnSize(WPARAM wParam, LPARAM lParam, bool& handled);
  LRESULT OnNcPaint(WPARAM wParam, LPARAM lParam, bool& handled);
  LRESULT OnNcActivate(WPARAM wParam, LPARAM lParam, bool& handled);
  LRESULT OnNcCalcSize(WPARAM wParam, LPARAM lParam, bool& handled);
  LRESULT OnNcHitTest(WPARAM wParam, LPARAM lParam, bool& handled);
  LRESULT OnSysCommand(WPARAM wParam, LPARAM lParam, bool& handled);
  LRESULT OnGetMinMaxInfo(WPARAM wParam, LPARAM lParam, bool& handled);

  CPaintManagerUI paint_manager_;
  HWND owner_ = nullptr;
  bool fitting_ = false;  // the shadow's own move sends it WM_SIZE again
};

}  // namespace kelvo::ui
