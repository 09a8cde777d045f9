// A window class for tests: records every message it gets and lets a test answer some of them.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/win/windows/winuser.h"

namespace kelvo::win::testing {

struct Received {
  HWND hwnd;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  DWORD thread;
};

// One per test: windows created through it share one log.
class TestWindows {
 public:
  using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

  TestWindows();
  ~TestWindows();
  TestWindows(const TestWindows&) = delete;
  TestWindows& operator=(const TestWindows&) = delete;

  HWND Create(DWORD style,
              HWND parent = nullptr,
              RECT rect = RECT{10, 20, 310, 220},
              DWORD ex_style = 0,
              LPCWSTR title = u"test");
  // Answers `message` (for every window) with the handler's result when it gives one.
  void On(UINT message, Handler handler);

  // Messages of interest (others are ignored) in arrival order.
  std::vector<Received> Log(const std::vector<UINT>& messages) const;
  std::vector<UINT> Messages(HWND hwnd, const std::vector<UINT>& messages) const;
  void Clear();

  static constexpr const char16_t* kClass = u"KelvoTestWindow";

 private:
  static LRESULT Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  mutable std::mutex mutex_;
  std::vector<Received> log_;
  std::map<UINT, Handler> handlers_;
};

// Runs the calling thread's loop until pred is true or the deadline passes (GetMessage-driven,
// with a timer so it wakes up). Returns pred().
bool PumpUntil(const std::function<bool()>& pred, int timeout_ms = 5000);

}  // namespace kelvo::win::testing
