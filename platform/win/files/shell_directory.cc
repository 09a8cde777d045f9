/*
 * Creates a folder path component by component from the root and translates errno into the Windows
 * error codes callers expect.
 */
#include "platform/win/files/shell_directory.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/win/system/known_folders.h"

namespace {

constexpr mode_t kPrivateFolderMode = 0700;

int ErrorFromErrno(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return static_cast<int>(ERROR_ACCESS_DENIED);
    case EEXIST:
    // ENOTDIR arises when a parent component is a file, so it counts as a non-folder in the way.
    case ENOTDIR:
      return static_cast<int>(ERROR_FILE_EXISTS);
    default:
      return static_cast<int>(ERROR_PATH_NOT_FOUND);
  }
}

}  // namespace

BOOL PathIsDirectoryA(const char* path) {
  struct stat st {};
  return path != nullptr && stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? TRUE : FALSE;
}

int SHCreateDirectoryExA(HWND /*hwnd*/, const char* path, const void* /*security*/) {
  if (path == nullptr || path[0] != '/') {
    return static_cast<int>(ERROR_BAD_PATHNAME);
  }
  std::string full(path);
  while (full.size() > 1 && full.back() == '/') {
    full.pop_back();
  }
  if (PathIsDirectoryA(full.c_str())) {
    return static_cast<int>(ERROR_ALREADY_EXISTS);
  }
  // Walk down from the root, creating each missing component.
  std::size_t pos = 0;
  // For "/a/b" the parts are "/a" and then "/a/b": the second find gives npos, substr then takes
  // the whole string, and the loop ends after that part. Starting at pos + 1 skips the root slash,
  // so mkdir is not tried on an empty name.
  while (pos != std::string::npos) {
    pos = full.find('/', pos + 1);
    const std::string part = full.substr(0, pos);
    if (mkdir(part.c_str(), kPrivateFolderMode) == 0) {
      GiveToDesktopUser(part);
      continue;
    }
    if (errno == EEXIST && PathIsDirectoryA(part.c_str())) {
      continue;  // Made by us earlier, by someone else, or a concurrent creator won.
    }
    return ErrorFromErrno(errno);
  }
  return static_cast<int>(ERROR_SUCCESS);
}
