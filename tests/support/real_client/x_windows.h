// The X display as a window manager or the user sees it: windows by title, where they are, their
// window-manager state, the running window manager, and the close request a window manager sends.
// Kept apart from the tests, whose names Xlib's macros clash with.
#pragma once

#include <string>
#include <vector>

namespace kelvo::test {

struct XRect {
  int x = 0, y = 0;  // on the screen
  int width = 0, height = 0;
};

class XWindows {
 public:
  XWindows();
  ~XWindows();
  XWindows(const XWindows&) = delete;
  XWindows& operator=(const XWindows&) = delete;

  bool ok() const { return display_ != nullptr; }

  // Client windows (anywhere in the tree, so also inside a window manager's frames) whose title
  // (_NET_WM_NAME) is `title`: only the ones shown (viewable) unless `shown_only` is false.
  std::vector<unsigned long> WindowsTitled(const std::string& title, bool shown_only = true);
  // "<id> <title> <x,y wxh> shown|hidden" of every titled window, for a failure's message.
  std::string Describe();

  std::string Title(unsigned long window);
  bool IsShown(unsigned long window);
  // Where the window is on the screen; empty when it is gone.
  XRect Geometry(unsigned long window);
  // Whether _NET_WM_STATE holds `state` (e.g. "_NET_WM_STATE_FULLSCREEN").
  bool HasState(unsigned long window, const std::string& state);
  // The window that has the input focus (_NET_ACTIVE_WINDOW of the window manager, else X's).
  unsigned long ActiveWindow();

  // The name of the running EWMH window manager (_NET_SUPPORTING_WM_CHECK); empty when none.
  std::string WindowManagerName();

  // What a window manager sends when the user clicks a window's close button.
  void AskToClose(unsigned long window);

 private:
  void* display_;
};

}  // namespace kelvo::test
