#include "platform/win/files/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "platform/win/system/known_folders.h"

namespace {

class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  // Closes now and reports whether the close succeeded (a late write error shows up here).
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t n = write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

bool ReplaceFileAtomically(const std::string& folder,
                           const std::string& name,
                           std::string_view content) {
  std::string temp_path = folder + "/" + kTemporaryFilePrefix + "XXXXXX";
  UniqueFd fd(mkostemp(temp_path.data(), O_CLOEXEC));  // Created 0600.
  if (fd.get() < 0) {
    return false;
  }
  // Held until the file has its name: a start that clears leftovers passes it by. The lock is the
  // open file's, so a second descriptor keeps it across the checked close below.
  flock(fd.get(), LOCK_EX);
  const UniqueFd lock(fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
  bool ok = WriteAll(fd.get(), content) && fsync(fd.get()) == 0 && GiveToDesktopUser(fd.get());
  ok = fd.Close() && ok;
  // The content is on disk before the name points at it, so a crash leaves the old file or the
  // new one. The folder is not flushed: after a crash the rename may be lost, never half done.
  if (ok && rename(temp_path.c_str(), (folder + "/" + name).c_str()) == 0) {
    return true;
  }
  unlink(temp_path.c_str());
  return false;
}

std::optional<std::string> ReadWholeFile(const std::string& path,
                                         std::size_t max_bytes,
                                         ReadFailure* failure) {
  ReadFailure ignored = ReadFailure::kNone;
  ReadFailure& why = failure != nullptr ? *failure : ignored;
  why = ReadFailure::kNone;
  // O_NONBLOCK: opening a pipe for reading would otherwise wait for a writer. It changes nothing
  // for the regular files that are read.
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    why = errno == ENOENT || errno == ENOTDIR ? ReadFailure::kMissing
          : errno == ENXIO                    ? ReadFailure::kNotRegularFile  // A socket.
                                              : ReadFailure::kReadError;
    return std::nullopt;
  }
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) {
    why = ReadFailure::kReadError;
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    why = ReadFailure::kNotRegularFile;
    return std::nullopt;
  }
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) {
    why = ReadFailure::kTooLarge;
    return std::nullopt;
  }
  // Read straight into the result, asking for one byte more than the size seen: a regular file
  // that gives less than was asked for has ended, so a record takes a single read. A file that grew
  // meanwhile fills the request and is read on in chunks until it gives less.
  constexpr std::size_t kChunk = 64 * 1024;
  const auto expected = static_cast<std::size_t>(st.st_size);
  std::string content;
  for (;;) {
    const std::size_t have = content.size();
    const std::size_t want = have < expected ? std::min(expected - have + 1, kChunk) : kChunk;
    content.resize(have + want);
    const ssize_t n = read(fd.get(), content.data() + have, want);
    if (n < 0 && errno == EINTR) {
      content.resize(have);
      continue;
    }
    if (n < 0) {
      why = ReadFailure::kReadError;
      return std::nullopt;
    }
    content.resize(have + static_cast<std::size_t>(n));
    if (content.size() > max_bytes) {
      why = ReadFailure::kTooLarge;  // Grew while we read it.
      return std::nullopt;
    }
    if (static_cast<std::size_t>(n) < want) {
      return content;
    }
  }
}

int RemoveStaleTemporaryFiles(const std::string& folder, int min_age_seconds) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    return 0;
  }
  const std::string prefix = kTemporaryFilePrefix;
  const std::time_t now = std::time(nullptr);
  int removed = 0;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) {
      continue;
    }
    // Not followed and not waited on: only a regular file of this folder is ever looked at.
    UniqueFd fd(openat(dirfd(dir), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
      continue;
    }
    // A writer holds its file locked; a young one may be between creating and locking it.
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || now - st.st_mtime < min_age_seconds) {
      continue;
    }
    struct stat named {};
    // Still the file that was locked (not renamed into place and replaced meanwhile).
    if (fstatat(dirfd(dir), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_ino == st.st_ino && named.st_dev == st.st_dev &&
        unlinkat(dirfd(dir), name.c_str(), 0) == 0) {
      ++removed;
    }
  }
  closedir(dir);
  return removed;
}
