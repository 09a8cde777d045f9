// The game-window registry and the game windows as the registry and the main window see them.
// Window thread only.
#pragma once

#include "platform/engine/cef_string.h"
#include "platform/win/win_types.h"
#include "src/data/session_record.h"

// One open game window. Each registry event is offered to every registered window; a window acts
// only when the browser belongs to one of its own tabs.
class CGameWndEvent {
 public:
  virtual ~CGameWndEvent() = default;

  // The game window's own window handle.
  virtual HWND GetGameHwnd() const = 0;

  // --- Tab events, passed on by the registry ---
  // The browser now exists: add its tab button.
  virtual void AddTabButton(int browser_id) = 0;
  // The browser's page finished loading: run the tab's auto-login. False when no tab of this
  // window holds the browser.
  virtual bool OnTabPageLoaded(int browser_id) = 0;
  virtual void UpdateTabCaption(int browser_id, const CefString& title) = 0;
  // Opens the popup's address as a new tab of the same account.
  virtual void OpenPopupTab(int browser_id, const CefString& url) = 0;
  // The window's tabs, those whose browser is still being made included. Stand-ins without
  // tabs answer 0.
  virtual int GetTabCount() const { return 0; }
  // Closes the tab of that browser; closing the last tab closes the window, which then leaves the
  // registry (RemoveGameWnd) during this call.
  virtual void CloseTab(int browser_id, int account_id) = 0;
  // Reloads the browser of the selected tab.
  virtual void ReloadSelectedTab() = 0;
  // The tab's page asked for full screen (`full_screen`) or left it. False when no tab of this
  // window holds the browser.
  virtual bool OnTabFullScreenChanged(int /*browser_id*/, bool /*full_screen*/) { return false; }

  // --- Main-window actions ---
  // Closes the window (result for its modal loop).
  virtual void CloseGameWnd(UINT result) = 0;
  virtual void ToggleFullScreen() = 0;
  virtual void OneKeyClean() = 0;
  // Selects the tab after the current one, wrapping round.
  virtual void SwitchToNextTab() = 0;
  // Opens a tab for the window's game with no account.
  virtual void OpenNewTab() = 0;
  // The account's own sound switch changed: every tab of it in this window follows.
  virtual void ApplyAccountMute(int /*account_id*/, bool /*muted*/) {}
  // Wakes the sleeping tab that answers to `browser_id`; false when no tab of this window does.
  virtual bool WakeTab(int /*browser_id*/) { return false; }
  // What the record of open windows keeps of this window; false for a window it should not keep
  // (no tab yet, or closing).
  virtual bool DescribeSession(kelvo::SessionWindow* /*window*/) const { return false; }
};

// The registry of open game windows, kept by the lobby's host window. Windows register when they
// open and leave through RemoveGameWnd; the registry does not own them.
class CGameEventManager {
 public:
  virtual void OnBrowserCreated(int browser_id) = 0;
  virtual void OnPageLoaded(int browser_id) = 0;
  virtual void OnTitleChanged(int browser_id, const CefString& title) = 0;
  virtual void OnPopupRequested(int browser_id, const CefString& url) = 0;
  virtual void OnDownloadStarted(int browser_id) = 0;
  // A tab's page asked for full screen or left it.
  virtual void OnPageFullScreenChanged(int /*browser_id*/, bool /*full_screen*/) {}
  // Reloads the selected tab of the game window that holds the keyboard focus. False when no
  // registered window holds it.
  virtual bool ReloadFocusedTab() = 0;
  // Removes the first entry for the window; the others keep their order. Nothing when unlisted.
  virtual void RemoveGameWnd(CGameWndEvent* window) = 0;
  virtual void OnTabCloseClicked(int browser_id, int account_id) = 0;
  // Appends a window that has just opened.
  virtual void AddGameWnd(CGameWndEvent* window) = 0;
  // The account's own sound switch changed: passed on to every window.
  virtual void OnAccountMuteChanged(int /*account_id*/, bool /*muted*/) {}
  // A sleeping tab is to wake: it does in its turn, one tab of any window at a time.
  virtual void RequestTabWake(int /*browser_id*/) {}
  // The tab that was woken last has loaded, failed or gone: the next one may wake.
  virtual void OnTabWoken() {}
  // A window opened or lost a tab, moved, or the user closed it: the record of open windows is
  // written again. Windows closed by the client's own end do not call it, so the record keeps
  // them for the next start.
  virtual void OnSessionChanged() {}

 protected:
  ~CGameEventManager() = default;
};
