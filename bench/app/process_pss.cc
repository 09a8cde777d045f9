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

long PssKib(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long value = 0;
  while (rollup >> key) {
    if (key == "Pss:") {
      rollup >> value;
      return value;
    }
    rollup.ignore(1 << 16, '\n');
  }
  return 0;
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
    usage.push_back({pid, found != table.end() ? found->second.name : "?", PssKib(pid)});
  }
  return usage;
}

long TreePssKib(pid_t root) {
  long total = 0;
  for (const auto& process : TreePss(root))
    total += process.pss_kib;
  return total;
}

}  // namespace kelvo::bench
