// Memory status, as GlobalMemoryStatusEx reports it, from /proc/meminfo. Thread-safe; no state.
#pragma once

#include <string_view>

#include "platform/win/win_types.h"

using DWORDLONG = std::uint64_t;

struct MEMORYSTATUSEX {
  DWORD dwLength = sizeof(MEMORYSTATUSEX);
  DWORD dwMemoryLoad = 0;  // Percentage of physical memory in use, 0 to 100.
  DWORDLONG ullTotalPhys = 0;
  DWORDLONG ullAvailPhys = 0;
  DWORDLONG ullTotalPageFile = 0;
  DWORDLONG ullAvailPageFile = 0;
  DWORDLONG ullTotalVirtual = 0;
  DWORDLONG ullAvailVirtual = 0;
  DWORDLONG ullAvailExtendedVirtual = 0;
};

// Fills `status` (whose dwLength must be sizeof(MEMORYSTATUSEX)). Memory in use is MemTotal minus
// MemAvailable. FALSE when the length is wrong or /proc/meminfo cannot be read.
BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status);

// The same from the text of a meminfo file; FALSE when MemTotal or MemAvailable is missing.
BOOL MemoryStatusFromMeminfo(std::string_view meminfo, MEMORYSTATUSEX* status);
