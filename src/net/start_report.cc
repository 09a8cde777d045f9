#include "src/net/start_report.h"

#include "platform/win/windows/winuser.h"
#include "src/net/usage_report.h"

namespace kelvo {

CStartReport::~CStartReport() {
  if (thread_.joinable())
    thread_.join();
}

void CStartReport::Start() {
  Start([] { SendStartReport(); });
}

void CStartReport::Start(std::function<void()> send) {
  {
    std::lock_guard lock(mutex_);
    if (started_)
      return;
    started_ = true;
  }
  thread_ = std::thread([this, send = std::move(send)] {
    send();
    Finished();
  });
}

void CStartReport::Finished() {
  std::vector<std::pair<HWND, UINT>> waiting;
  {
    std::lock_guard lock(mutex_);
    done_ = true;
    waiting.swap(waiting_);
  }
  for (const auto& [window, message] : waiting)
    PostMessageW(window, message, 0, 0);
}

void CStartReport::NotifyWhenDone(HWND window, UINT message) {
  {
    std::lock_guard lock(mutex_);
    if (started_ && !done_) {
      waiting_.emplace_back(window, message);
      return;
    }
  }
  PostMessageW(window, message, 0, 0);
}

bool CStartReport::done() const {
  std::lock_guard lock(mutex_);
  return done_;
}

}  // namespace kelvo
