/*
 * Turns the text of /proc/meminfo into the Windows memory figures. GlobalMemoryStatusEx reads the
 * whole file and hands it to MemoryStatusFromMeminfo, which looks lines up through Field. It
 * writes to the caller's struct only after the length and both required fields have passed, so a
 * failed call leaves it unchanged.
 */
#include "platform/win/system/memory_status.h"

#include <charconv>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>

namespace {

// Value in bytes of a "Name:   123 kB" line of meminfo.
std::optional<DWORDLONG> Field(std::string_view meminfo, std::string_view name) {
  std::size_t pos = 0;
  while (pos < meminfo.size()) {
    std::size_t end = meminfo.find('\n', pos);
    if (end == std::string_view::npos) {
      end = meminfo.size();
    }
    std::string_view line = meminfo.substr(pos, end - pos);
    pos = end + 1;
    // The colon test keeps a name from matching a longer label that merely starts with it.
    if (!line.starts_with(name) || line.size() <= name.size() || line[name.size()] != ':') {
      continue;
    }
    line.remove_prefix(name.size() + 1);
    while (!line.empty() && line.front() == ' ') {
      line.remove_prefix(1);
    }
    DWORDLONG kib = 0;
    auto [ptr, ec] = std::from_chars(line.data(), line.data() + line.size(), kib);
    // Refuses a number whose product with 1024 would wrap around.
    if (ec != std::errc() || kib > std::numeric_limits<DWORDLONG>::max() / 1024) {
      return std::nullopt;
    }
    return kib * 1024;
  }
  return std::nullopt;
}

}  // namespace

BOOL MemoryStatusFromMeminfo(std::string_view meminfo, MEMORYSTATUSEX* status) {
  if (status == nullptr || status->dwLength != sizeof(MEMORYSTATUSEX)) {
    return FALSE;
  }
  std::optional<DWORDLONG> total = Field(meminfo, "MemTotal");
  std::optional<DWORDLONG> available = Field(meminfo, "MemAvailable");
  if (!total || !available || *total == 0) {
    return FALSE;
  }
  // Capped at the total so that the unsigned subtraction below cannot wrap.
  const DWORDLONG avail = std::min(*available, *total);
  // A missing swap line counts as no swap, not as a failure.
  const DWORDLONG swap_total = Field(meminfo, "SwapTotal").value_or(0);
  const DWORDLONG swap_free = std::min(Field(meminfo, "SwapFree").value_or(0), swap_total);
  status->ullTotalPhys = *total;
  status->ullAvailPhys = avail;
  // Multiplies before dividing to keep the integer percentage: 8000 kB total with 2000 kB
  // available gives 6000 * 100 / 8000 = 75.
  status->dwMemoryLoad = static_cast<DWORD>((*total - avail) * 100 / *total);
  status->ullTotalPageFile = *total + swap_total;
  status->ullAvailPageFile = avail + swap_free;
  status->ullTotalVirtual = std::numeric_limits<std::uintptr_t>::max();
  status->ullAvailVirtual = status->ullTotalVirtual;
  status->ullAvailExtendedVirtual = 0;
  return TRUE;
}

BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status) {
  std::ifstream file("/proc/meminfo");
  if (!file) {
    return FALSE;
  }
  std::ostringstream text;
  text << file.rdbuf();
  return MemoryStatusFromMeminfo(text.str(), status);
}
