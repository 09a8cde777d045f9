// CCEFTempWnd: the hidden parent that a game tab's browser window moves to when its tab is taken
// down, so that the view leaves the tab at once without ever showing as a top-level window of its
// own while the engine finishes closing it. Window thread only.
#pragma once

#include "platform/win/windows/winuser.h"

class CCEFTempWnd {
 public:
  static constexpr const char16_t* kClassName = u"CCEFTempWnd";

  // The process's one hidden parent: created on first use (again, should it have been
  // destroyed), never shown, kept until the process ends. Null when it cannot be created.
  static HWND HiddenParent();
};
