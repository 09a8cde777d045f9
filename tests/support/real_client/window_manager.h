// Openbox on the test's display, as a user's desktop has a window manager: it frames, places,
// focuses and raises windows, and answers full-screen and iconify requests. Its configuration
// is openbox's default without key bindings, so it takes none of the client's global hotkeys.
#pragma once

#include <chrono>
#include <string>

#include "tests/support/real_client/child_process.h"

namespace kelvo::test {

class WindowManager {
 public:
  // Writes the configuration below `folder`, starts openbox and waits up to `limit` until it
  // manages the screen. ok() tells whether it does.
  WindowManager(const std::string& folder, std::chrono::milliseconds limit);
  // Ends openbox; the windows go back to the bare root.
  ~WindowManager() = default;
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  bool ok() const { return ok_; }
  const std::string& log_file() const { return log_file_; }

 private:
  std::string log_file_;
  ChildProcess process_;
  bool ok_ = false;
};

}  // namespace kelvo::test
