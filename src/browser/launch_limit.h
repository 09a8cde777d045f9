// How often one browser of the client may start the user's web browser by itself. A page can ask
// for launches without end (popups to the external host, downloads, loads that fail, each in a
// loop); the user gets at most one launch per browser every few seconds, and the rest are dropped.
// Thread-safe.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>

class CLaunchLimit {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kInterval = std::chrono::seconds(3);

  // Another interval than kInterval (tests).
  void SetInterval(Clock::duration interval);

  // True when a launch may go at `now`, which then counts as the last one; false within
  // the interval (kInterval unless set) of the last launch that went.
  bool TryLaunch(Clock::time_point now = Clock::now());

 private:
  std::mutex mutex_;
  std::optional<Clock::time_point> last_;
  Clock::duration interval_ = kInterval;
};
