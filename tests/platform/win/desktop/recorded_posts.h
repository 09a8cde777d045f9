// Test helper: the window messages a tray icon set or hotkey grabber posted, and a wait that runs
// the main context until the expected number arrived.
#pragma once

#include <chrono>
#include <vector>

#include <glib.h>

#include "platform/win/win_types.h"

namespace kelvo::test {

struct Posted {
  HWND window;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  bool operator==(const Posted&) const = default;
};

class RecordedPosts {
 public:
  auto Recorder() {
    return [this](HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
      posts_.push_back({window, message, wparam, lparam});
    };
  }

  // Runs the default main context until `count` posts arrived or two seconds passed.
  const std::vector<Posted>& WaitFor(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (posts_.size() < count && std::chrono::steady_clock::now() < deadline) {
      g_main_context_iteration(nullptr, FALSE);
      g_usleep(2000);
    }
    return posts_;
  }

  // Runs the main context a little and answers what arrived (to show that nothing did).
  const std::vector<Posted>& Settle() {
    for (int i = 0; i < 100; ++i) {
      g_main_context_iteration(nullptr, FALSE);
      g_usleep(2000);
    }
    return posts_;
  }

  void Clear() { posts_.clear(); }

 private:
  std::vector<Posted> posts_;
};

}  // namespace kelvo::test
