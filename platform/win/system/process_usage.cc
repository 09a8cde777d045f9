/*
 * Measures one process from the text files in its /proc folder and answers only when both memory
 * and processor time could be read. The two figures come from separate reads, so they are not from
 * exactly the same instant.
 */
#include "platform/win/system/process_usage.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// Pss from smaps_rollup (kB); the resident size from statm where the kernel has no rollup.
std::optional<std::uint64_t> MemoryOf(const std::string& folder) {
  // A file that cannot be opened yields no lines, so control falls through to statm.
  std::ifstream rollup(folder + "/smaps_rollup");
  std::string line;
  while (std::getline(rollup, line)) {
    if (line.starts_with("Pss:")) {
      std::istringstream value(line.substr(4));
      std::uint64_t kib = 0;
      if (value >> kib)
        return kib * 1024;
    }
  }
  std::ifstream statm(folder + "/statm");
  std::uint64_t size = 0;
  std::uint64_t resident = 0;
  // The first two statm fields are total and resident size, counted in pages rather than bytes.
  if (statm >> size >> resident)
    return resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  return std::nullopt;
}

std::optional<std::uint64_t> CpuTimeOf(const std::string& folder) {
  std::ifstream in(folder + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name may itself contain spaces and parentheses, so only the last ')' reliably ends
  // it.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos)
    return std::nullopt;
  // Fields after the command name start with field 3; utime and stime are fields 14 and 15.
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  std::uint64_t ticks = 0;
  for (int n = 3; n <= 15 && fields >> field; ++n) {
    if (n == 14 || n == 15) {
      try {
        ticks += std::stoull(field);
      } catch (...) {
        return std::nullopt;
      }
    }
  }
  const long per_second = sysconf(_SC_CLK_TCK);
  if (per_second <= 0)
    return std::nullopt;
  // Nanoseconds per tick are worked out first: at 100 ticks per second, 250 ticks become 250 *
  // 10000000 ns, or 2.5 s.
  return ticks * (1000000000ULL / static_cast<std::uint64_t>(per_second));
}

}  // namespace

std::optional<ProcessUsage> QueryProcessUsage(DWORD pid) {
  if (pid == 0)
    return std::nullopt;
  const std::string folder = "/proc/" + std::to_string(pid);
  const std::optional<std::uint64_t> memory = MemoryOf(folder);
  const std::optional<std::uint64_t> cpu = CpuTimeOf(folder);
  if (!memory || !cpu)
    return std::nullopt;
  return ProcessUsage{*memory, *cpu};
}
