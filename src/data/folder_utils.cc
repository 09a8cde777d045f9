#include "platform/win/files/directory_tree.h"
#include "platform/win/system/process_snapshot.h"
#include "platform/win/system/working_set.h"
#include "src/data/data_directory.h"

namespace kelvo {

std::uint64_t GetDirectorySize(const std::string& path) {
  // Whole 64-bit sizes: a page that needs a 32-bit figure makes its own cut.
  return GetFolderTreeSize(path.c_str());
}

bool DeleteDirectoryTree(const std::string& path) {
  return RemoveFolderTree(path.c_str());
}

bool TrimAllWorkingSets() {
  std::optional<ProcessSnapshot> snapshot = ProcessSnapshot::Take(TH32CS_SNAPPROCESS);
  if (!snapshot || snapshot->entries().empty()) {
    return false;
  }
  for (const PROCESSENTRY32W& process : snapshot->entries()) {
    // Processes we may not touch are skipped without notice.
    TrimProcessWorkingSet(process.th32ProcessID);
  }
  return true;
}

}  // namespace kelvo
