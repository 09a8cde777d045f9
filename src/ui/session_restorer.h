// SessionRestorer: reopens the game windows of the record, one after another: each window is
// opened once the one before has all its tabs (game windows run modal, so each next window opens
// from inside the loop of the one before, through a message posted to the main window). While it
// works the registry records nothing, so the record holds every window until all are back.
//
// Window thread only. Owned by the main window.
#pragma once

#include <deque>

#include "platform/win/win_types.h"
#include "src/data/session_record.h"

class CCefSingleBrowserWnd;

class SessionRestorer {
 public:
  // Posted to `notify` for the next window; the main window passes it to OpenNext.
  static constexpr UINT kOpenNextMessage = 0x0400 + 5101;  // WM_USER + 5101

  explicit SessionRestorer(HWND notify) : notify_(notify) {}

  bool IsRunning() const { return host_ != nullptr; }
  void Start(CCefSingleBrowserWnd* host, std::vector<kelvo::SessionWindow> windows);
  // Opens the next window and runs it until it closes; at the end, records again.
  void OpenNext();
  // The client ends: nothing more opens.
  void Stop();

 private:
  HWND notify_;
  CCefSingleBrowserWnd* host_ = nullptr;
  std::deque<kelvo::SessionWindow> windows_;
};
