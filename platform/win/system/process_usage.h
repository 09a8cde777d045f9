// What a process costs now, as GetProcessMemoryInfo and GetProcessTimes answer it: its share of
// memory (proportional set size: shared pages count by the number of processes sharing them, so
// the figures of several processes add up) and the processor time it has used. Read from /proc.
// Thread-safe; no state.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/win/win_types.h"

struct ProcessUsage {
  std::uint64_t memory_bytes = 0;
  std::uint64_t cpu_time_ns = 0;  // user and system time since the process started
};

// Nullopt when the process is gone or not ours to inspect.
std::optional<ProcessUsage> QueryProcessUsage(DWORD pid);
