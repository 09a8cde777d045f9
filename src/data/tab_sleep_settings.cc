#include "src/data/tab_sleep_settings.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/win/files/atomic_file.h"
#include "src/data/data_directory.h"

namespace kelvo {

using nlohmann::json;

std::chrono::milliseconds TabSleepSettings::IdleTime() const {
  return std::chrono::milliseconds(static_cast<long long>(std::llround(idle_minutes * 60'000.0)));
}

TabSleepSettings TabSleepSettings::Parse(std::string_view text) {
  TabSleepSettings settings;
  const json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object())
    return settings;
  if (const auto on = document.find("auto_sleep"); on != document.end() && on->is_boolean())
    settings.auto_sleep = on->get<bool>();
  if (const auto minutes = document.find("idle_minutes");
      minutes != document.end() && minutes->is_number()) {
    const double value = minutes->get<double>();
    // Below a second a tab would sleep between two looks of the player's.
    if (std::isfinite(value) && value * 60.0 >= 1.0 && value <= kMaxIdleMinutes)
      settings.idle_minutes = value;
  }
  return settings;
}

std::string TabSleepSettings::Serialize(const TabSleepSettings& settings) {
  return json{{"auto_sleep", settings.auto_sleep}, {"idle_minutes", settings.idle_minutes}}.dump();
}

TabSleepSettings TabSleepSettings::Load() {
  const std::string folder = GetDataDirectory();
  if (folder.empty())
    return {};
  const std::optional<std::string> text = ReadWholeFile(folder + "/" + kFileName, kMaxBytes);
  return text ? Parse(*text) : TabSleepSettings{};
}

bool TabSleepSettings::Save(const TabSleepSettings& settings) {
  const std::string folder = GetDataDirectory();
  if (folder.empty() || !EnsureDirectory(folder))
    return false;
  return ReplaceFileAtomically(folder, kFileName, Serialize(settings));
}

}  // namespace kelvo
