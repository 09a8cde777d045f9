#include "src/browser/launch_limit.h"

bool CLaunchLimit::TryLaunch(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (last_ && now - *last_ < interval_)
    return false;
  last_ = now;
  return true;
}

void CLaunchLimit::SetInterval(Clock::duration interval) {
  std::lock_guard lock(mutex_);
  interval_ = interval;
}
