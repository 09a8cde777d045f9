// When a page whose web process ended comes back by itself: at once after a crash, but not again
// for a crash within a minute of that automatic reload, so a page that keeps killing its web
// process is left for the user to reload instead of looping.
#pragma once

#include <chrono>
#include <optional>

class CrashReloadPolicy {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kQuietPeriod = std::chrono::minutes(1);

  // Records a crash at `now`; true when the page is to be reloaded now.
  bool ShouldReload(Clock::time_point now) {
    if (last_reload_ && now - *last_reload_ < kQuietPeriod)
      return false;
    last_reload_ = now;
    return true;
  }

 private:
  std::optional<Clock::time_point> last_reload_;
};
