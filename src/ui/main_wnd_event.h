// CMainWndEvent: what the rest of the client may ask of the main window, which acts on every
// window at once. The main window publishes this interface and its handle when it initialises.
// The operations run on the window thread only: callers on the engine's thread post to the main
// window instead (its handle may be read from any thread).
#pragma once

#include "platform/win/win_types.h"

class CMainWndEvent {
 public:
  // Closes every game window, then the main window (which ends the program).
  virtual void OnExitApp() = 0;
  // Shows (and raises) or hides every game window, then the main window.
  virtual void OnShowAll(bool show) = 0;
  // Hides everything when a game window is visible, else shows and raises everything.
  virtual void OnBossKey() = 0;
  // The focused game window's full screen toggle.
  virtual void OnFullScreen() = 0;
  // The focused game window's clean-up, or without one the client-wide clean-up.
  virtual void OnOneKeyClean() = 0;
  // The next tab of the focused game window.
  virtual void OnSwitchTab() = 0;
  // A new tab without an account in the focused game window.
  virtual void OnNewTab() = 0;
  // Reloads the focused game tab, else the lobby page.
  virtual void OnRefresh() = 0;

 protected:
  ~CMainWndEvent() = default;
};

namespace kelvo::ui {

// The main window's interface and handle, once it initialised; null before and after.
CMainWndEvent* GetMainWndEvent();
HWND GetMainWndHandle();
void PublishMainWnd(CMainWndEvent* event, HWND hwnd);

}  // namespace kelvo::ui
