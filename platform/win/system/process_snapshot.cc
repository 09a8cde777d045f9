#include "platform/win/system/process_snapshot.h"

#include <dirent.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/win/text/code_page.h"

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

std::optional<DWORD> ParsePid(const char* name) {
  DWORD pid = 0;
  const std::string_view text(name);
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (ec != std::errc() || ptr != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return pid;
}

// Fills name, parent and thread count from /proc/PID/stat; false when the process is gone. A
// process that has ended but was not yet waited for (a zombie) is gone too: a toolhelp snapshot
// lists running processes only.
bool ReadStat(DWORD pid, PROCESSENTRY32W& entry) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(file, line)) {
    return false;
  }
  // "pid (comm) state ppid ..." where comm may itself hold spaces and parentheses.
  const std::size_t open = line.find('(');
  const std::size_t close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) {
    return false;
  }
  const std::u16string name =
      MultiByteToWide(CP_UTF8, std::string_view(line).substr(open + 1, close - open - 1));
  const std::size_t length = std::min<std::size_t>(name.size(), MAX_PATH - 1);
  std::copy_n(name.begin(), length, entry.szExeFile);
  entry.szExeFile[length] = u'\0';

  std::istringstream rest(line.substr(close + 1));
  std::string state;
  long fields[18] = {};  // ppid .. num_threads (fields 4 to 20 of the line)
  rest >> state;
  if (state == "Z" || state == "X") {
    return false;
  }
  for (long& field : fields) {
    rest >> field;
  }
  entry.th32ParentProcessID = static_cast<DWORD>(fields[0]);
  entry.cntThreads = static_cast<DWORD>(fields[16]);
  return true;
}

}  // namespace

std::optional<ProcessSnapshot> ProcessSnapshot::Take(DWORD flags) {
  if ((flags & TH32CS_SNAPPROCESS) == 0) {
    return std::nullopt;
  }
  std::unique_ptr<DIR, DirCloser> proc(opendir("/proc"));
  if (!proc) {
    return std::nullopt;
  }
  ProcessSnapshot snapshot;
  while (const dirent* item = readdir(proc.get())) {
    std::optional<DWORD> pid = ParsePid(item->d_name);
    if (!pid) {
      continue;
    }
    PROCESSENTRY32W entry;
    entry.th32ProcessID = *pid;
    if (ReadStat(*pid, entry)) {
      snapshot.entries_.push_back(entry);
    }
  }
  return snapshot;
}
