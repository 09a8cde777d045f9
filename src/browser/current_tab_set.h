// What the tab-event router needs of a window's tab set: the window its events go to, the account
// the window's next tab is opened for, and the window's tab pages. The game windows' and the main
// window's tab sets offer it. Window thread only.
#pragma once

#include "platform/win/win_types.h"

class CTabLayoutUI;

class CTabSetTarget {
 public:
  virtual ~CTabSetTarget() = default;

  // The window that handles the tab events; null when it has none yet.
  virtual HWND GetOwnerWindow() const = 0;
  virtual int GetCurrentAccountId() const = 0;
  // The "Tab_Browser" layout; null for a set without one (the main window's).
  virtual CTabLayoutUI* GetTabPages() const = 0;
};
