#include "platform/engine/process_identity.h"

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace kelvo::engine {
namespace {

// The fields of /proc/<pid>/stat after the command name (which may hold spaces and parentheses):
// [0] is field 3 (state), so field n is at n - 3.
struct StatFields {
  int ppid = 0;
  std::uint64_t start_ticks = 0;
};

std::optional<StatFields> ReadStat(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos)
    return std::nullopt;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  StatFields stat;
  for (int n = 3; n <= 22 && fields >> field; ++n) {
    try {
      if (n == 4)
        stat.ppid = std::stoi(field);
      else if (n == 22)
        stat.start_ticks = std::stoull(field);
    } catch (...) {
      return std::nullopt;
    }
  }
  if (stat.start_ticks == 0)
    return std::nullopt;
  return stat;
}

// The innermost id of NSpid in /proc/<pid>/status; 0 when unreadable.
int InnerPid(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("NSpid:"))
      continue;
    std::istringstream ids(line.substr(6));
    int id = 0;
    int last = 0;
    while (ids >> id)
      last = id;
    return last;
  }
  return 0;
}

bool DescendsFromUs(int ppid) {
  const int self = static_cast<int>(getpid());
  // A web process sits below a launcher or two (the sandbox's) at most.
  for (int depth = 0; depth < 6 && ppid > 1; ++depth) {
    if (ppid == self)
      return true;
    const std::optional<StatFields> parent = ReadStat(std::to_string(ppid));
    if (!parent)
      return false;
    ppid = parent->ppid;
  }
  return false;
}

}  // namespace

bool ProcessHasIdentity(int pid, const ProcessIdentity& identity) {
  if (pid <= 0)
    return false;
  const std::string name = std::to_string(pid);
  const std::optional<StatFields> stat = ReadStat(name);
  return stat && stat->start_ticks == identity.start_ticks && InnerPid(name) == identity.inner_pid;
}

std::optional<ProcessIdentity> OwnProcessIdentity() {
  const std::optional<StatFields> stat = ReadStat("self");
  if (!stat)
    return std::nullopt;
  return ProcessIdentity{static_cast<int>(getpid()), stat->start_ticks};
}

int FindDescendantProcess(const ProcessIdentity& identity) {
  if (identity.inner_pid <= 0 || identity.start_ticks == 0)
    return 0;
  DIR* proc = opendir("/proc");
  if (proc == nullptr)
    return 0;
  int found = 0;
  int matches = 0;
  while (const dirent* entry = readdir(proc)) {
    const std::string name = entry->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const std::optional<StatFields> stat = ReadStat(name);
    if (!stat || stat->start_ticks != identity.start_ticks ||
        InnerPid(name) != identity.inner_pid || !DescendsFromUs(stat->ppid)) {
      continue;
    }
    found = std::stoi(name);
    ++matches;
  }
  closedir(proc);
  return matches == 1 ? found : 0;
}

}  // namespace kelvo::engine
