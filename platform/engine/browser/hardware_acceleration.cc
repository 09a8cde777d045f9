#include "platform/engine/browser/hardware_acceleration.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace kelvo::engine {
namespace {

// A render node counts only when this user can open it: a node behind a group the user is not
// in gives WebKit nothing to draw with.
bool UsableRenderNodeIn(const std::string& folder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (!entry.path().filename().string().starts_with("renderD"))
      continue;
    const int fd = open(entry.path().c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
      close(fd);
      return true;
    }
  }
  return false;
}

}  // namespace

bool HardwareAccelerationWanted(const char* override_value, const std::string& dri_folder) {
  const std::string_view value = override_value ? override_value : "";
  if (value == "0")
    return false;
  if (value == "1")
    return true;
  return UsableRenderNodeIn(dri_folder);
}

bool HardwareAccelerationWanted() {
  static const bool wanted = HardwareAccelerationWanted(std::getenv("KELVO_HW_ACCEL"));
  return wanted;
}

}  // namespace kelvo::engine
