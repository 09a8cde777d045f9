// The process list, as a toolhelp snapshot gives it: a copy of /proc taken at one moment.
// Thread-safe; the snapshot owns its entries and needs no closing.
#pragma once

#include <optional>
#include <vector>

#include "platform/win/win_types.h"

inline constexpr DWORD TH32CS_SNAPPROCESS = 0x00000002;

struct PROCESSENTRY32W {
  DWORD dwSize = sizeof(PROCESSENTRY32W);
  DWORD cntUsage = 0;
  DWORD th32ProcessID = 0;
  ULONG_PTR th32DefaultHeapID = 0;
  DWORD th32ModuleID = 0;
  DWORD cntThreads = 0;
  DWORD th32ParentProcessID = 0;
  LONG pcPriClassBase = 0;
  DWORD dwFlags = 0;
  WCHAR szExeFile[MAX_PATH] = {};  // The process's command name (as in /proc/PID/comm).
};

class ProcessSnapshot {
 public:
  // Takes a snapshot of the running processes (only TH32CS_SNAPPROCESS is known); nullopt when the
  // process list cannot be read. Processes that end while it is read, and ended processes nobody
  // has waited for yet, are left out.
  static std::optional<ProcessSnapshot> Take(DWORD flags = TH32CS_SNAPPROCESS);

  const std::vector<PROCESSENTRY32W>& entries() const { return entries_; }

 private:
  std::vector<PROCESSENTRY32W> entries_;
};
