// Test helper for the desktop services: a real window of the window layer, and a wait for a
// message posted to it.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include <glib.h>

#include "platform/win/windows/winuser.h"

namespace kelvo::test {

class ServiceTestWindow {
 public:
  ServiceTestWindow() {
    WNDCLASSEXW wc;
    wc.lpfnWndProc = &ServiceTestWindow::Proc;
    wc.lpszClassName = u"KelvoServiceTestWindow";
    RegisterClassExW(&wc);
    hwnd_ = CreateWindowExW(0, u"KelvoServiceTestWindow", u"test", 0, 0, 0, 100, 100, nullptr,
                            nullptr, nullptr, nullptr);
  }
  ServiceTestWindow(const ServiceTestWindow&) = delete;
  ServiceTestWindow& operator=(const ServiceTestWindow&) = delete;
  ~ServiceTestWindow() {
    if (hwnd_ != nullptr)
      DestroyWindow(hwnd_);
  }
  HWND hwnd() const { return hwnd_; }

  // The first `message` that reaches the window within three seconds, taken from its queue or
  // seen by its window procedure (the loop may dispatch it while the test runs the main context);
  // message 0 when none did. Each message is answered once.
  MSG WaitFor(UINT message) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    MSG msg{};
    while (std::chrono::steady_clock::now() < deadline) {
      auto& seen = Seen();
      for (auto it = seen.begin(); it != seen.end(); ++it) {
        if (it->hwnd == hwnd_ && it->message == message) {
          msg = *it;
          seen.erase(it);
          return msg;
        }
      }
      g_main_context_iteration(nullptr, FALSE);
      while (PeekMessageW(&msg, hwnd_, 0, 0, PM_REMOVE)) {
        if (msg.message == message)
          return msg;
      }
      g_usleep(2000);
    }
    return MSG{};
  }

 private:
  static std::vector<MSG>& Seen() {
    static std::vector<MSG> seen;
    return seen;
  }
  static LRESULT Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    MSG msg{};
    msg.hwnd = hwnd;
    msg.message = message;
    msg.wParam = wparam;
    msg.lParam = lparam;
    // The position of the message being handled, as a posted message carried it.
    const DWORD pos = GetMessagePos();
    msg.pt = POINT{static_cast<LONG>(static_cast<std::int16_t>(LOWORD(pos))),
                   static_cast<LONG>(static_cast<std::int16_t>(HIWORD(pos)))};
    Seen().push_back(msg);
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }

  HWND hwnd_ = nullptr;
};

}  // namespace kelvo::test
