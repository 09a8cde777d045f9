/*
 * Asks the kernel to page out the mappings that a process lists in /proc. The calling process
 * advises itself range by range with madvise; another process is reached through a pidfd and
 * process_madvise in batches. Both paths take their ranges from ReadMappings, which gives an empty
 * list when the file cannot be read.
 */
#include "platform/win/system/working_set.h"

#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#ifndef MADV_PAGEOUT
// For C library headers that lack the constant; the value is the Linux kernel's.
#define MADV_PAGEOUT 21
#endif

namespace {

struct Range {
  std::uintptr_t start = 0;
  std::uintptr_t end = 0;
};

// Mappings worth paging out: everything but the kernel's special areas.
std::vector<Range> ReadMappings(const std::string& maps_path) {
  std::vector<Range> ranges;
  std::ifstream maps(maps_path);
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("[vsyscall]") != std::string::npos || line.find("[vvar]") != std::string::npos ||
        line.find("[vdso]") != std::string::npos) {
      continue;
    }
    Range range;
    char* end = nullptr;
    // A line starts with two hexadecimal addresses: "1000-3000 r--p" gives 0x1000 and 0x3000, a
    // length of 0x2000. Lines without the dash are skipped.
    range.start = std::strtoull(line.c_str(), &end, 16);
    if (end == nullptr || *end != '-') {
      continue;
    }
    range.end = std::strtoull(end + 1, nullptr, 16);
    if (range.end > range.start) {
      ranges.push_back(range);
    }
  }
  return ranges;
}

// A pidfd keeps meaning the same process even if its number is reused, so the advice cannot land
// in a later process with that pid.
class PidFd {
 public:
  explicit PidFd(DWORD pid) : fd_(static_cast<int>(syscall(SYS_pidfd_open, pid, 0))) {}
  ~PidFd() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  PidFd(const PidFd&) = delete;
  PidFd& operator=(const PidFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool TrimSelf() {
  for (const Range& range : ReadMappings("/proc/self/maps")) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): addresses come from the kernel's map list.
    madvise(reinterpret_cast<void*>(range.start), range.end - range.start, MADV_PAGEOUT);
  }
  // Results of madvise are ignored: a range the kernel refuses does not stop the others.
  return true;
}

}  // namespace

bool TrimProcessWorkingSet(DWORD pid) {
  if (pid == static_cast<DWORD>(getpid())) {
    return TrimSelf();
  }
  PidFd pidfd(pid);
  if (pidfd.get() < 0) {
    return false;
  }
  std::vector<Range> ranges = ReadMappings("/proc/" + std::to_string(pid) + "/maps");
  if (ranges.empty()) {
    return false;  // Not ours to inspect, or already gone.
  }
  std::vector<iovec> vectors;
  vectors.reserve(ranges.size());
  for (const Range& range : ranges) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): addresses in the other process.
    vectors.push_back({reinterpret_cast<void*>(range.start), range.end - range.start});
  }
  // One call accepts at most IOV_MAX ranges. With a limit of 1024, 2500 ranges go out as 1024,
  // 1024 and 452.
  for (std::size_t i = 0; i < vectors.size(); i += IOV_MAX) {
    const std::size_t count = std::min<std::size_t>(IOV_MAX, vectors.size() - i);
    // Only a lack of permission or a vanished process ends the work; after other errors the next
    // batch is still tried.
    if (syscall(SYS_process_madvise, pidfd.get(), &vectors[i], count, MADV_PAGEOUT, 0U) < 0 &&
        (errno == EPERM || errno == ESRCH)) {
      return false;
    }
  }
  return true;
}
