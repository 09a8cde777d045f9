// Which process runs a page. A web process may live in a process-id namespace of its own (the
// sandbox), where its id means nothing outside; so it names itself by what both sides can read:
// its id as it sees it and its start time. The browser side looks for its own descendant that
// matches both. Both processes; no state.
#pragma once

#include <cstdint>
#include <optional>

namespace kelvo::engine {

struct ProcessIdentity {
  int inner_pid = 0;              // the process's id in its own namespace
  std::uint64_t start_ticks = 0;  // its start time after boot, in clock ticks

  bool operator==(const ProcessIdentity&) const = default;
};

// The calling process's identity; nullopt when /proc cannot be read.
std::optional<ProcessIdentity> OwnProcessIdentity();

// The id (as this process sees ids) of the one descendant of this process with that identity;
// 0 when none or more than one matches.
int FindDescendantProcess(const ProcessIdentity& identity);
// Whether the process `pid` (as this process sees ids) still has that identity.
bool ProcessHasIdentity(int pid, const ProcessIdentity& identity);

}  // namespace kelvo::engine
