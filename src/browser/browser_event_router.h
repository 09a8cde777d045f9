// CBrowserEventRouter: passes the engine notifications of every game tab on to the window of the
// current tab set, from where the game-window registry reaches the window that holds the tab.
//
// The current tab set is the one that most recently became current and whose window is still
// open: a window that goes away hands the role back to the set that was current before it (the
// most recent game window still open, else the main window's set), so the tab events of the
// windows that remain always reach a live window. Window thread only; one router per process.
#pragma once

#include <vector>

#include "platform/win/win_types.h"
#include "src/browser/current_tab_set.h"

class CBrowserEventRouter {
 public:
  static CBrowserEventRouter& Get();

  CBrowserEventRouter(const CBrowserEventRouter&) = delete;
  CBrowserEventRouter& operator=(const CBrowserEventRouter&) = delete;

  // The current tab set; null before any window set one.
  CTabSetTarget* CurrentTabSet() const { return sets_.empty() ? nullptr : sets_.back(); }
  // Makes `set` current (the main window when it initialises, each game window in its
  // InitWindow).
  void SetCurrentTabSet(CTabSetTarget* set);
  // The window of `set` is going away: the set is forgotten, and when it was current the role
  // goes back to the most recent set still open.
  void RemoveTabSet(CTabSetTarget* set);

  // Called by a game tab's host window for every engine notification it does not drop. Texts
  // that the messages carry are handed on or freed here.
  void ForwardTabEvent(UINT message, WPARAM wparam, LPARAM lparam);

 private:
  CBrowserEventRouter() = default;
  // Posts to the current set's window; a text that cannot be posted is freed.
  void PostToCurrent(UINT message, WPARAM wparam, LPARAM lparam);
  void RemoveClosedPage(int browser_id);

  // Every set that became current and whose window is still open, the current one last.
  std::vector<CTabSetTarget*> sets_;
};
