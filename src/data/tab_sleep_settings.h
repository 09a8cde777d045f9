// When account tabs go to sleep by themselves: the player's switch (off unless turned on, since a
// game may need to keep running while nobody looks) and how long a tab must have been hidden and
// silent first. Kept in the data folder as "tab_sleep.json", out of the key records' reach, so a
// page cannot turn it on; replaced atomically. Thread-safe; no state.
//
// The file is input like any other: whatever is not a setting this writes reads as the default,
// member by member, and is replaced by the next change.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace kelvo {

struct TabSleepSettings {
  static constexpr char kFileName[] = "tab_sleep.json";
  static constexpr std::size_t kMaxBytes = 64 * 1024;
  static constexpr double kDefaultIdleMinutes = 10;
  // A day: a longer wait is no wait a player means.
  static constexpr double kMaxIdleMinutes = 24 * 60;

  bool auto_sleep = false;
  // Fractions are kept: a short wait is what tests and impatient players set.
  double idle_minutes = kDefaultIdleMinutes;

  std::chrono::milliseconds IdleTime() const;

  static TabSleepSettings Parse(std::string_view text);
  static std::string Serialize(const TabSleepSettings& settings);
  // The stored settings; the defaults when there are none or they cannot be read.
  static TabSleepSettings Load();
  // False (the old file left) when they could not be written.
  static bool Save(const TabSleepSettings& settings);

  bool operator==(const TabSleepSettings&) const = default;
};

}  // namespace kelvo
