// When tabs sleep by themselves, as a file may hold it: whatever it says reads as settings within
// their range, which read back the same once written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/data/tab_sleep_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const kelvo::TabSleepSettings settings = kelvo::TabSleepSettings::Parse(text);
  if (!(settings.idle_minutes * 60.0 >= 1.0) ||
      settings.idle_minutes > kelvo::TabSleepSettings::kMaxIdleMinutes ||
      settings.IdleTime().count() < 1000) {
    std::abort();
  }
  if (kelvo::TabSleepSettings::Parse(kelvo::TabSleepSettings::Serialize(settings)) != settings)
    std::abort();
  return 0;
}
