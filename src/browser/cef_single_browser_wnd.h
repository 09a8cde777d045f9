// The lobby browser's host window: a child window of the main window that holds the lobby
// browser and receives its client handler's notifications. It is also the game-window registry.
// Window thread only.
#pragma once

#include <functional>

#include "platform/skin/window_wnd.h"
#include "src/browser/crash_reload_policy.h"
#include "src/browser/game_window_registry.h"

class CCefSingleBrowserUI;
class CCefSingleBrowserWnd;

// Opens a game window for a popup of the lobby page. It registers the window with the host
// (AddGameWnd) and may run it modally before it returns.
using GameWindowOpener = std::function<void(CCefSingleBrowserWnd& host, const CefString& url)>;

class CCefSingleBrowserWnd : public CWindowWnd, public CGameWindowRegistry {
 public:
  CCefSingleBrowserWnd(CCefSingleBrowserUI* owner, int primary_account_id, GameWindowOpener opener);

  // The control is going away; later notifications no longer reach it.
  void DetachOwner() { owner_ = nullptr; }
  CCefSingleBrowserUI* GetOwner() const { return owner_; }

  // Set once WM_CLOSE arrived: engine notifications are no longer acted on.
  bool IsClosing() const { return closing_; }

  // The account id new game windows start with.
  int GetPrimaryAccountId() const { return primary_account_id_; }
  void SetPrimaryAccountId(int account_id) { primary_account_id_ = account_id; }

 protected:
  LPCTSTR GetWindowClassName() const override { return u"CZURErudavuWnd"; }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  // The object deletes itself once its window is gone (after the outermost message it is
  // handling, if a nested loop destroyed the window).
  void OnFinalMessage(HWND hWnd) override;

 private:
  friend class CCefSingleBrowserUI;  // deletes an object whose window was never created
  ~CCefSingleBrowserWnd() override = default;

  void OnEngineNotification(UINT message, WPARAM wparam, LPARAM lparam);
  void InstallDragHook();
  void OpenGameWindow(const CefString& url);
  void OnRenderProcessGone();

  CCefSingleBrowserUI* owner_;
  bool closing_ = false;
  int primary_account_id_;
  GameWindowOpener opener_;
  CrashReloadPolicy crash_policy_;
  int handling_depth_ = 0;
  bool final_message_seen_ = false;
};
