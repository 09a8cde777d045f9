// What a program and every process it started did with the processor: CPU time (all threads,
// ended ones too) and the times its threads went to sleep of their own accord, i.e. woke up
// again (voluntary context switches, summed over the threads alive at the reading).
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace kelvo::bench {

struct ProcessActivity {
  pid_t pid = 0;
  std::string name;  // the command name
  double cpu_seconds = 0;
  std::map<pid_t, long> wakeups;  // per thread
};

std::vector<ProcessActivity> TreeActivity(pid_t root);

// CPU seconds of the whole tree now.
double TreeCpuSeconds(pid_t root);

// The kind of a process of the tree, for grouping: "program" (the root), "web", "network" or
// "other".
std::string KindOf(const ProcessActivity& process, pid_t root);

// Per kind, what happened between two readings of the same tree: CPU seconds and wakeups (threads
// that came later count from zero, processes that ended count for nothing).
struct KindActivity {
  double cpu_seconds = 0;
  long wakeups = 0;
};
std::map<std::string, KindActivity> ActivityBetween(const std::vector<ProcessActivity>& before,
                                                    const std::vector<ProcessActivity>& after,
                                                    pid_t root);

}  // namespace kelvo::bench
