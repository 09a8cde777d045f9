/*
 * Routes the messages of test windows through one window procedure that logs them and lets the
 * running test answer. The static procedure finds the fixture through a global pointer, set by the
 * constructor and cleared by the destructor, so two TestWindows must not overlap. The log and the
 * handlers are shared by windows of several threads and guarded by the mutex.
 */
#include "tests/platform/win/windows/recording_windows.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace kelvo::win::testing {
namespace {
std::atomic<TestWindows*> g_current{nullptr};
}

TestWindows::TestWindows() {
  WNDCLASSEXW wc;
  // The class outlives the fixture, so a later test finds it registered already.
  if (!GetClassInfoExW(nullptr, kClass, &wc)) {
    wc.lpfnWndProc = &TestWindows::Proc;
    wc.lpszClassName = kClass;
    wc.style = CS_DBLCLKS;
    RegisterClassExW(&wc);
  }
  g_current = this;
}

TestWindows::~TestWindows() {
  // Windows left over from a test go now, while their log still exists.
  std::vector<HWND> left;
  EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&left));
  for (HWND hwnd : left) {
    // Windows of other threads are left alone; their owners have to destroy them.
    if (GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId())
      DestroyWindow(hwnd);
  }
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  // Cleared last, so that messages sent during the clean-up still reach the log.
  g_current = nullptr;
}

HWND TestWindows::Create(DWORD style, HWND parent, RECT rect, DWORD ex_style, LPCWSTR title) {
  return CreateWindowExW(ex_style, kClass, title, style, rect.left, rect.top,
                         rect.right - rect.left, rect.bottom - rect.top, parent, nullptr, nullptr,
                         nullptr);
}

void TestWindows::On(UINT message, Handler handler) {
  std::lock_guard lock(mutex_);
  handlers_[message] = std::move(handler);
}

std::vector<Received> TestWindows::Log(const std::vector<UINT>& messages) const {
  std::lock_guard lock(mutex_);
  std::vector<Received> out;
  for (const auto& r : log_) {
    if (std::find(messages.begin(), messages.end(), r.message) != messages.end())
      out.push_back(r);
  }
  return out;
}

std::vector<UINT> TestWindows::Messages(HWND hwnd, const std::vector<UINT>& messages) const {
  std::vector<UINT> out;
  for (const auto& r : Log(messages)) {
    if (r.hwnd == hwnd)
      out.push_back(r.message);
  }
  return out;
}

void TestWindows::Clear() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

LRESULT TestWindows::Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  TestWindows* self = g_current.load();
  if (self == nullptr)
    return DefWindowProcW(hwnd, message, wparam, lparam);
  // The handler is copied and called without the lock, because it may send messages that enter
  // this procedure again, even on another thread; holding the mutex would deadlock.
  Handler handler;
  {
    std::lock_guard lock(self->mutex_);
    self->log_.push_back(Received{hwnd, message, wparam, lparam, GetCurrentThreadId()});
    const auto it = self->handlers_.find(message);
    if (it != self->handlers_.end())
      handler = it->second;
  }
  if (handler) {
    if (auto result = handler(hwnd, message, wparam, lparam))
      return *result;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

bool PumpUntil(const std::function<bool()>& pred, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // Without this 20 ms tick GetMessageW could sleep past the deadline on an empty queue.
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, nullptr);
  MSG msg;
  while (!pred() && std::chrono::steady_clock::now() < deadline) {
    if (GetMessageW(&msg, nullptr, 0, 0) <= 0)
      break;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  KillTimer(nullptr, timer);
  return pred();
}

}  // namespace kelvo::win::testing
