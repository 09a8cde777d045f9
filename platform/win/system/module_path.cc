/*
 * Reads the /proc/self/exe link into a growing buffer, then copies what fits to the caller.
 */
#include "platform/win/system/module_path.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

DWORD GetModuleFileNameA(HMODULE /*module*/, char* filename, DWORD nSize) {
  if (filename == nullptr || nSize == 0) {
    return 0;
  }
  // readlink does not say whether it cut the path: grow until the answer leaves room to spare.
  std::vector<char> path(256);
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) {
      filename[0] = '\0';
      return 0;
    }
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      break;
    }
    // Stops growing at 1 MiB, so the loop is sure to end.
    if (path.size() >= (std::size_t{1} << 20U)) {
      filename[0] = '\0';
      return 0;
    }
    path.resize(path.size() * 2);
  }
  // One byte is kept for the terminator: a 10-character path with nSize 8 copies 7 characters and
  // answers 8.
  const std::size_t copied = std::min<std::size_t>(path.size(), nSize - 1);
  std::memcpy(filename, path.data(), copied);
  filename[copied] = '\0';
  return copied < path.size() ? nSize : static_cast<DWORD>(copied);
}
