// The X display as a window manager or the user sees it: top-level windows by title, and the
// close request a window manager sends. Kept apart from the tests, whose names Xlib's macros clash
// with.
#pragma once

#include <string>
#include <vector>

namespace kelvo::app_test {

class XWindows {
 public:
  XWindows();
  ~XWindows();
  XWindows(const XWindows&) = delete;
  XWindows& operator=(const XWindows&) = delete;

  bool ok() const { return display_ != nullptr; }

  // Mapped top-level windows whose title (_NET_WM_NAME) is `title`.
  std::vector<unsigned long> WindowsTitled(const std::string& title);

  // What a window manager sends when the user clicks a window's close button.
  void AskToClose(unsigned long window);

 private:
  void* display_;
};

}  // namespace kelvo::app_test
