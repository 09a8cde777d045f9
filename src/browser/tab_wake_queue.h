// TabWakeQueue: sleeping tabs wake one at a time. Each wake makes a web process and loads a game,
// and many at once would freeze the machine: the next tab wakes when the one before has loaded,
// or after kStallTime when its load never reports. Tabs are known by the id of the browser they
// had, which a sleeping tab keeps. Window thread only.
#pragma once

#include <chrono>
#include <deque>
#include <functional>

class TabWakeQueue {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kStallTime = std::chrono::seconds(15);

  // `wake` wakes the tab of that id and answers whether one began to wake.
  explicit TabWakeQueue(std::function<bool(int browser_id)> wake) : wake_(std::move(wake)) {}

  // Wakes the tab now when no other is waking, else once those before it have. A tab queued or
  // waking already keeps its place.
  void Request(int browser_id);
  // The waking tab has loaded, failed or gone: the next one wakes.
  void OnWoken();

  bool IsWaking() const { return waking_ != 0; }
  std::size_t QueuedCount() const { return queued_.size(); }

  // Replaces the clock (tests).
  void SetClockForTesting(Clock::time_point (*now)()) { now_ = now; }

 private:
  void WakeNext();

  std::function<bool(int)> wake_;
  std::deque<int> queued_;
  int waking_ = 0;
  Clock::time_point waking_since_{};
  Clock::time_point (*now_)() = &Clock::now;
};
