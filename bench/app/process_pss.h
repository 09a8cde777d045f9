// The proportional set size of a program with every process it started (its web processes, its
// network process), read from /proc: what the program costs the machine, with pages it shares
// with its own children counted once.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace kelvo::bench {

struct ProcessPss {
  pid_t pid = 0;
  std::string name;  // the command name from /proc/<pid>/stat
  long pss_kib = 0;
  // Pss_Anon + Pss_Shmem: the part that does not move when programs outside the tree map the
  // same libraries (which shrinks the file pages' share of every process that maps them).
  long anon_kib = 0;
};

// `root` and all its descendants (pid and command name), from the process snapshot.
std::vector<std::pair<pid_t, std::string>> TreeProcesses(pid_t root);

// `root` and all its descendants with their Pss from /proc/<pid>/smaps_rollup.
std::vector<ProcessPss> TreePss(pid_t root);

struct TreeTotal {
  long pss_kib = 0;
  long anon_kib = 0;
};
TreeTotal TreePssTotal(pid_t root);

// TreePssTotal(root).pss_kib.
long TreePssKib(pid_t root);

}  // namespace kelvo::bench
