// What the browser-hosting tests share: headless windows (the model alone, no display), the
// scripted engine, a private data folder, a window that records what is posted to it, and a pump
// that dispatches the thread's queued messages as the message loop would.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/windows/display/widget_host_gtk.h"
#include "platform/win/windows/winuser.h"
#include "src/browser/window_messages.h"
#include "tests/support/engine_fake/fake_engine.h"

namespace kelvo::browser_test {

using kelvo::engine::fake::FakeBrowser;
using kelvo::engine::fake::FakeEngine;

// Dispatches every message queued for this thread (mouse hooks run as they are retrieved).
inline void Pump() {
  MSG msg;
  for (int i = 0; i < 1000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

struct Received {
  UINT message;
  WPARAM wparam;
  LPARAM lparam;  // for text messages: 0 (the text is in `text`)
  std::u16string text;
  bool operator==(const Received&) const = default;
};

// A plain window that records the client's messages posted to it, taking (and so freeing) the
// texts they carry.
class RecordingWindow {
 public:
  explicit RecordingWindow(HWND parent = nullptr, DWORD style = WS_OVERLAPPEDWINDOW) {
    static const bool registered = [] {
      WNDCLASSEXW wc;
      wc.lpfnWndProc = Proc;
      wc.lpszClassName = u"KelvoBrowserTestWindow";
      return RegisterClassExW(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    hwnd_ = CreateWindowExW(0, u"KelvoBrowserTestWindow", u"", style, 100, 100, 800, 600, parent,
                            nullptr, nullptr, this);
  }
  ~RecordingWindow() {
    if (IsWindow(hwnd_))
      DestroyWindow(hwnd_);
  }
  RecordingWindow(const RecordingWindow&) = delete;
  RecordingWindow& operator=(const RecordingWindow&) = delete;

  HWND hwnd() const { return hwnd_; }
  std::vector<Received> received;

 private:
  static LRESULT Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<RecordingWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self != nullptr &&
        ((message >= WM_TAB_FIRST && message <= WM_TAB_LAST) || message == WM_TAB_CLOSE_CLICKED)) {
      if (CarriesText(message)) {
        auto text = TakeMessageText(lparam);
        self->received.push_back({message, wparam, 0, text ? text->ToString16() : u""});
      } else {
        self->received.push_back({message, wparam, lparam, u""});
      }
      return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }

  HWND hwnd_ = nullptr;
};

// Headless windows, a fresh engine double and a private, empty data folder for every test.
class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DisableWindowDisplay();
    FakeEngine::Get().Reset();
    char pattern[] = "/tmp/kelvo-browser-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    setenv("XDG_DATA_HOME", (root_ + "/share").c_str(), 1);
    for (const char* name : {"SUDO_UID", "PKEXEC_UID", "KELVO_DEBUG"})
      unsetenv(name);
  }

  void TearDown() override {
    Pump();
    FakeEngine::Get().Reset();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

}  // namespace kelvo::browser_test
