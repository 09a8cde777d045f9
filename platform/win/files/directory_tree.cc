#include "platform/win/files/directory_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kOpenFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

// Opens the folder `name` below `parent_fd` without following a link; null when it cannot be
// listed. The stream owns the descriptor.
DirPtr OpenFolder(int parent_fd, const char* name) {
  const int fd = openat(parent_fd, name, kOpenFolderFlags);
  if (fd < 0) {
    return nullptr;
  }
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
  }
  return DirPtr(dir);
}

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

std::string WithoutTrailingSlashes(const char* path) {
  std::string text(path);
  // "link/" would be resolved through the link.
  while (text.size() > 1 && text.back() == '/') {
    text.pop_back();
  }
  return text;
}

std::uint64_t SizeOf(DIR* dir) {
  const int fd = dirfd(dir);
  std::uint64_t total = 0;
  while (const dirent* entry = readdir(dir)) {
    if (IsDotOrDotDot(entry->d_name)) {
      continue;
    }
    bool is_folder = entry->d_type == DT_DIR;
    if (entry->d_type != DT_DIR) {
      struct stat st {};
      if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        continue;  // Gone since the listing.
      }
      is_folder = S_ISDIR(st.st_mode);
      if (!is_folder) {
        total += static_cast<std::uint64_t>(st.st_size);
      }
    }
    if (is_folder) {
      if (DirPtr sub = OpenFolder(fd, entry->d_name)) {
        total += SizeOf(sub.get());
      }
    }
  }
  return total;
}

// Removes every entry of `dir`; false at the first one that could not be removed.
bool Empty(DIR* dir) {
  const int fd = dirfd(dir);
  // Read the whole listing first: removing entries while reading leaves readdir's order
  // unspecified.
  struct Entry {
    std::string name;
    unsigned char type;
  };
  std::vector<Entry> entries;
  while (const dirent* entry = readdir(dir)) {
    if (!IsDotOrDotDot(entry->d_name)) {
      entries.push_back({entry->d_name, entry->d_type});
    }
  }
  for (const Entry& entry : entries) {
    bool is_folder = entry.type == DT_DIR;
    if (entry.type == DT_UNKNOWN) {
      struct stat st {};
      is_folder =
          fstatat(fd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    if (is_folder) {
      if (DirPtr sub = OpenFolder(fd, entry.name.c_str())) {
        Empty(sub.get());
      }
      if (unlinkat(fd, entry.name.c_str(), AT_REMOVEDIR) != 0) {
        return false;
      }
    } else if (unlinkat(fd, entry.name.c_str(), 0) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::uint64_t GetFolderTreeSize(const char* path) {
  if (path == nullptr) {
    return 0;
  }
  DirPtr dir = OpenFolder(AT_FDCWD, WithoutTrailingSlashes(path).c_str());
  return dir ? SizeOf(dir.get()) : 0;
}

bool RemoveFolderTree(const char* path) {
  if (path == nullptr) {
    return false;
  }
  const std::string folder = WithoutTrailingSlashes(path);
  DirPtr dir = OpenFolder(AT_FDCWD, folder.c_str());
  if (!dir) {
    return false;
  }
  Empty(dir.get());
  dir.reset();
  return rmdir(folder.c_str()) == 0;
}
