#include "bench/app/process_pss.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <utility>

namespace kelvo::bench {
namespace {

namespace fs = std::filesystem;

struct ProcessEntry {
  pid_t ppid = 0;
  std::string name;
};

std::map<pid_t, ProcessEntry> ProcessTable() {
  std::map<pid_t, ProcessEntry> table;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string pid = entry.path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // The command name may hold spaces and parentheses: the fields follow the last ')'.
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open ||
        close + 2 > line.size()) {
      continue;
    }
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    ProcessEntry process;
    rest >> state >> process.ppid;
    process.name = line.substr(open + 1, close - open - 1);
    table.emplace(static_cast<pid_t>(std::stol(pid)), std::move(process));
  }
  return table;
}

void ReadRollup(pid_t pid, ProcessPss& process) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  while (rollup >> key) {
    long value = 0;
    if (key == "Pss:" && rollup >> value)
      process.pss_kib = value;
    else if ((key == "Pss_Anon:" || key == "Pss_Shmem:") && rollup >> value)
      process.anon_kib += value;
    rollup.ignore(1 << 16, '\n');
  }
}

}  // namespace

std::vector<ProcessPss> TreePss(pid_t root) {
  const auto table = ProcessTable();
  std::set<pid_t> tree{root};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, process] : table) {
      if (tree.contains(process.ppid) && tree.insert(pid).second)
        grew = true;
    }
  }
  std::vector<ProcessPss> usage;
  for (pid_t pid : tree) {
    const auto found = table.find(pid);
    ProcessPss process;
    process.pid = pid;
    process.name = found != table.end() ? found->second.name : "?";
    ReadRollup(pid, process);
    usage.push_back(std::move(process));
  }
  return usage;
}

TreeTotal TreePssTotal(pid_t root) {
  TreeTotal total;
  for (const auto& process : TreePss(root)) {
    total.pss_kib += process.pss_kib;
    total.anon_kib += process.anon_kib;
  }
  return total;
}

long TreePssKib(pid_t root) {
  return TreePssTotal(root).pss_kib;
}

}  // namespace kelvo::bench
