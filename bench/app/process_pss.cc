/*
 * Finds a process's descendants and sums their memory. TreeProcesses() builds the tree from one
 * process snapshot; TreePss() then reads each member's rollup, and the totals add those up. A
 * process whose rollup cannot be read stays in the list with zeros.
 */
#include "bench/app/process_pss.h"

#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "platform/win/system/process_snapshot.h"
#include "platform/win/text/utf_codec.h"

namespace kelvo::bench {
namespace {

struct ProcessEntry {
  pid_t ppid = 0;
  std::string name;
};

std::map<pid_t, ProcessEntry> ProcessTable() {
  std::map<pid_t, ProcessEntry> table;
  std::optional<ProcessSnapshot> snapshot = ProcessSnapshot::Take(TH32CS_SNAPPROCESS);
  if (!snapshot)
    return table;
  for (const PROCESSENTRY32W& entry : snapshot->entries()) {
    table.emplace(static_cast<pid_t>(entry.th32ProcessID),
                  ProcessEntry{static_cast<pid_t>(entry.th32ParentProcessID),
                               kelvo::win::Utf16ToUtf8Lossy(entry.szExeFile)});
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
    // Drops the rest of the line, unit included, so the next read starts at a key.
    rollup.ignore(1 << 16, '\n');
  }
}

}  // namespace

std::vector<std::pair<pid_t, std::string>> TreeProcesses(pid_t root) {
  const auto table = ProcessTable();
  std::set<pid_t> tree{root};
  // Repeats until a pass adds nothing, because the table runs in pid order and a child can have a
  // lower pid than its parent. With root 100, 300 under 100 and 200 under 300, the first pass adds
  // 300 and the second 200.
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, process] : table) {
      if (tree.contains(process.ppid) && tree.insert(pid).second)
        grew = true;
    }
  }
  std::vector<std::pair<pid_t, std::string>> processes;
  for (pid_t pid : tree) {
    const auto found = table.find(pid);
    // The root is listed even when the snapshot failed or lacks it, under the name "?".
    processes.emplace_back(pid, found != table.end() ? found->second.name : "?");
  }
  return processes;
}

std::vector<ProcessPss> TreePss(pid_t root) {
  std::vector<ProcessPss> usage;
  for (const auto& [pid, name] : TreeProcesses(root)) {
    ProcessPss process;
    process.pid = pid;
    process.name = name;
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
