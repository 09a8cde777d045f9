#include "platform/win/files/reread_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <vector>

namespace {

// Small enough to stay well clear of the descriptor limit, enough for the records a page uses.
constexpr std::size_t kKeptFiles = 8;
// Files up to this size are read with one read; larger ones take the plain whole-file read.
constexpr std::size_t kReadSize = 4096;

struct KeptFile {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;  // The descriptor's own file: its number cannot be reused while it is open.
  int fd = -1;
  std::uint64_t last_use = 0;
};

class KeptFiles {
 public:
  KeptFiles() = default;
  ~KeptFiles() {
    for (const KeptFile& file : files_) {
      close(file.fd);
    }
  }
  KeptFiles(const KeptFiles&) = delete;
  KeptFiles& operator=(const KeptFiles&) = delete;

  // Reads the start of the file `path` names, which `now` describes, into `buffer`: through the
  // kept descriptor when it is still that file, else through a new one (kept in place of the least
  // recently used). What pread gives; -1 when the file cannot be opened.
  ssize_t Read(const std::string& path,
               const struct stat& now,
               std::array<char, kReadSize>& buffer) {
    std::lock_guard lock(mutex_);
    const int fd = DescriptorFor(path, now);
    if (fd < 0) {
      return -1;
    }
    ssize_t got = 0;
    do {
      got = pread(fd, buffer.data(), buffer.size(), 0);
    } while (got < 0 && errno == EINTR);
    return got;
  }

  void Forget(const std::string& path) {
    std::lock_guard lock(mutex_);
    if (auto kept = Find(path); kept != files_.end()) {
      Drop(kept);
    }
  }

 private:
  int DescriptorFor(const std::string& path, const struct stat& now) {
    auto kept = Find(path);
    if (kept != files_.end() && (kept->device != now.st_dev || kept->inode != now.st_ino)) {
      Drop(kept);
      kept = files_.end();
    }
    if (kept == files_.end()) {
      const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) {
        return -1;
      }
      // The path may have been given another file since it was looked up: the entry names the
      // file actually opened.
      struct stat opened {};
      if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        close(fd);
        return -1;
      }
      if (files_.size() >= kKeptFiles) {
        Drop(std::min_element(files_.begin(), files_.end(), [](const auto& a, const auto& b) {
          return a.last_use < b.last_use;
        }));
      }
      files_.push_back(KeptFile{path, opened.st_dev, opened.st_ino, fd, 0});
      kept = files_.end() - 1;
    }
    kept->last_use = ++clock_;
    return kept->fd;
  }

  std::vector<KeptFile>::iterator Find(const std::string& path) {
    return std::find_if(files_.begin(), files_.end(),
                        [&path](const KeptFile& file) { return file.path == path; });
  }
  void Drop(std::vector<KeptFile>::iterator kept) {
    close(kept->fd);
    files_.erase(kept);
  }

  std::mutex mutex_;
  std::vector<KeptFile> files_;
  std::uint64_t clock_ = 0;
};

KeptFiles& Kept() {
  static KeptFiles kept;
  return kept;
}

}  // namespace

std::optional<std::string> RereadWholeFile(const std::string& path,
                                           std::size_t max_bytes,
                                           ReadFailure* failure) {
  struct stat now {};
  const bool small_file = stat(path.c_str(), &now) == 0 && S_ISREG(now.st_mode) &&
                          static_cast<std::uint64_t>(now.st_size) < kReadSize;
  if (small_file) {
    std::array<char, kReadSize> buffer{};
    const ssize_t got = Kept().Read(path, now, buffer);
    // Less than asked for: the whole file. Anything else (it grew, an error) takes the plain read.
    if (got >= 0 && static_cast<std::size_t>(got) < buffer.size() &&
        static_cast<std::size_t>(got) <= max_bytes) {
      if (failure != nullptr) {
        *failure = ReadFailure::kNone;
      }
      return std::string(buffer.data(), static_cast<std::size_t>(got));
    }
  } else {
    // Gone, not a file or large: a descriptor kept for it would only hold on to an old file.
    Kept().Forget(path);
  }
  return ReadWholeFile(path, max_bytes, failure);
}
