/*
 * Samples the processor use of a process tree from /proc and compares two samples. TreeActivity()
 * takes the process list from TreeProcesses() and adds CPU time and per-thread switch counts,
 * which are running totals since each process or thread began. ActivityBetween() turns two such
 * readings into differences and sums them by KindOf(), so both readings and the call need the same
 * root.
 */
#include "bench/app/process_activity.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "bench/app/process_pss.h"

namespace kelvo::bench {
namespace {

// utime + stime from /proc/<pid>/stat (fields 14 and 15, after the parenthesised name).
double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line))
    return 0;
  const auto close = line.rfind(')');
  if (close == std::string::npos)
    return 0;
  // The name may itself contain spaces or ')', hence the search for the last ')'. Skipping it and
  // the space after puts field 3 first, so i matches the field number.
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14)
      utime = std::stoull(field);
    else if (i == 15)
      stime = std::stoull(field);
  }
  // Both values are in clock ticks: at 100 per second, 250 ticks give 2.5.
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long VoluntarySwitches(const std::filesystem::path& status_file) {
  std::ifstream status(status_file);
  std::string key;
  while (status >> key) {
    long value = 0;
    if (key == "voluntary_ctxt_switches:" && status >> value)
      return value;
    status.ignore(1 << 16, '\n');
  }
  return 0;
}

}  // namespace

std::vector<ProcessActivity> TreeActivity(pid_t root) {
  std::vector<ProcessActivity> tree;
  for (const auto& [pid, name] : TreeProcesses(root)) {
    ProcessActivity process{pid, name, CpuSeconds(pid), {}};
    std::error_code error;
    // If the process has already ended, opening its task folder sets the error and the loop runs
    // zero times.
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
      const pid_t tid = static_cast<pid_t>(std::atol(task.path().filename().c_str()));
      process.wakeups[tid] = VoluntarySwitches(task.path() / "status");
    }
    tree.push_back(std::move(process));
  }
  return tree;
}

double TreeCpuSeconds(pid_t root) {
  double total = 0;
  for (const auto& [pid, name] : TreeProcesses(root))
    total += CpuSeconds(pid);
  return total;
}

std::string KindOf(const ProcessActivity& process, pid_t root) {
  if (process.pid == root)
    return "program";
  // The kernel keeps 15 characters of a command name, so WebKitWebProcess arrives cut short.
  if (process.name.starts_with("WebKitWebProces"))
    return "web";
  if (process.name.starts_with("WebKitNetworkPr"))
    return "network";
  return "other";
}

std::map<std::string, KindActivity> ActivityBetween(const std::vector<ProcessActivity>& before,
                                                    const std::vector<ProcessActivity>& after,
                                                    pid_t root) {
  std::map<std::string, KindActivity> kinds;
  for (const auto& later : after) {
    const ProcessActivity* earlier = nullptr;
    for (const auto& process : before) {
      if (process.pid == later.pid)
        earlier = &process;
    }
    KindActivity& kind = kinds[KindOf(later, root)];
    kind.cpu_seconds += later.cpu_seconds - (earlier ? earlier->cpu_seconds : 0);
    for (const auto& [tid, wakeups] : later.wakeups) {
      // A thread at 40 before and 65 now adds 25; one not seen before adds its full count.
      long from = 0;
      if (earlier) {
        const auto found = earlier->wakeups.find(tid);
        from = found != earlier->wakeups.end() ? found->second : 0;
      }
      kind.wakeups += wakeups - from;
    }
  }
  return kinds;
}

}  // namespace kelvo::bench
