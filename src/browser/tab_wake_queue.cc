#include "src/browser/tab_wake_queue.h"

#include <algorithm>

void TabWakeQueue::Request(int browser_id) {
  if (browser_id == 0 || browser_id == waking_ ||
      std::find(queued_.begin(), queued_.end(), browser_id) != queued_.end()) {
    return;
  }
  queued_.push_back(browser_id);
  // A waking tab whose end was never reported (its window went in a way nobody told) does not
  // hold the rest for ever.
  if (waking_ != 0 && now_() - waking_since_ >= kStallTime)
    waking_ = 0;
  if (waking_ == 0)
    WakeNext();
}

void TabWakeQueue::OnWoken() {
  waking_ = 0;
  WakeNext();
}

void TabWakeQueue::WakeNext() {
  // A tab that closed or woke otherwise meanwhile takes no turn.
  while (waking_ == 0 && !queued_.empty()) {
    const int next = queued_.front();
    queued_.pop_front();
    waking_ = next;
    waking_since_ = now_();
    if (!wake_(next))
      waking_ = 0;
  }
}
