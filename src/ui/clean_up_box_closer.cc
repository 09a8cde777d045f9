#include "src/ui/clean_up_box_closer.h"

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <string_view>

#include "platform/win/text/ascii_case.h"
#include "platform/win/windows/winuser.h"

namespace kelvo::ui {

CleanUpBoxCloser::~CleanUpBoxCloser() {
  // Every closer wakes on its stop request, so the joins below do not wait out the second.
  for (Closer& closer : closers_)
    closer.thread.request_stop();
  closers_.clear();
}

std::uint64_t CleanUpBoxCloser::Start() {
  ForgetFinished();
  auto running = std::make_shared<const bool>(true);
  Closer& closer = closers_.emplace_back();
  closer.ticket = next_ticket_++;
  closer.running = running;
  // The thread holds `running` until its work is done: then ForgetFinished may join it at no cost.
  closer.thread = std::jthread([running = std::move(running)](std::stop_token stop) {
    static_cast<void>(running);
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // Ends early when stopped: the box closed before its time, or its window goes away.
    wake.wait_for(lock, stop, kBoxLifetime, [] { return false; });
    lock.unlock();
    if (!stop.stop_requested())
      CloseBox();
  });
  return closer.ticket;
}

void CleanUpBoxCloser::Cancel(std::uint64_t ticket) {
  for (Closer& closer : closers_) {
    if (closer.ticket == ticket)
      closer.thread.request_stop();
  }
  ForgetFinished();
}

void CleanUpBoxCloser::ForgetFinished() {
  closers_.remove_if([](const Closer& closer) { return closer.running.expired(); });
}

bool CleanUpBoxCloser::CloseBox() {
  HWND found = nullptr;
  EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        WCHAR title[32] = {};
        const int length = GetWindowTextW(hwnd, title, 32);
        if (length > 0 &&
            kelvo::win::EqualsIgnoringAsciiCase(std::u16string_view(title, length), kBoxTitle)) {
          *reinterpret_cast<HWND*>(param) = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  if (found == nullptr)
    return false;
  PostMessageW(found, WM_CLOSE, 0, 0);
  return true;
}

}  // namespace kelvo::ui
