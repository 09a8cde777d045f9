/*
 * Stands for a named mutex by an open lock file, with the flock tied to the descriptor that a
 * MutexObject owns. CreateMutexA turns the name into a file name, checks the folder, opens the
 * file and tries the lock without waiting. CreateMutexW converts the name to UTF-8 and takes the
 * same path.
 */
#include "platform/win/system/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <glib.h>

#include "platform/win/system/handle_table.h"
#include "platform/win/system/last_error.h"
#include "platform/win/text/utf_codec.h"

namespace {

constexpr std::size_t kMaxEncodedName = 200;

// Owns the descriptor and with it the lock; -1 stands for an unnamed mutex, which has no file.
class MutexObject : public kelvo::win::KernelObject {
 public:
  explicit MutexObject(int fd) : fd_(fd) {}
  ~MutexObject() override {
    if (fd_ >= 0)
      close(fd_);
  }

 private:
  int fd_;
};

// The folder must be ours alone: a folder another user can write to would let them hold our guard
// or swap the lock file for a link.
bool IsPrivateFolder(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a link to a folder fails the S_ISDIR test.
  if (lstat(path.c_str(), &st) != 0)
    return false;
  return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string LockFolder() {
  std::string base;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    base = std::string(runtime) + "/kelvo-mutex";
  } else {
    base = "/tmp/kelvo-mutex-" + std::to_string(getuid());
  }
  // An existing folder is accepted here because IsPrivateFolder judges new and old ones alike
  // afterwards.
  if (mkdir(base.c_str(), 0700) != 0 && errno != EEXIST)
    return {};
  return IsPrivateFolder(base) ? base : std::string();
}

// File names keep letters, digits, '.', '_' and '-'; every other byte becomes %XX, so that no name
// can climb out of the folder or collide with another after the mapping.
std::string EncodeName(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // "My App" becomes "m-My%20App". The prefix keeps names such as ".." from being a whole path
  // component.
  std::string out = "m-";
  for (unsigned char c : name) {
    if (g_ascii_isalnum(static_cast<char>(c)) || c == '.' || c == '_' || c == '-') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4U];
      out += kHex[c & 0xFU];
    }
  }
  return out;
}

// Removes one prefix at most, matched in exact case.
std::string_view StripNamespace(std::string_view name) {
  for (std::string_view prefix : {std::string_view("Global\\"), std::string_view("Local\\")}) {
    if (name.substr(0, prefix.size()) == prefix)
      return name.substr(prefix.size());
  }
  return name;
}

}  // namespace

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES /*attributes*/,
                    BOOL /*initial_owner*/,
                    const char* name) {
  if (name == nullptr || name[0] == '\0') {
    SetLastError(ERROR_SUCCESS);
    return kelvo::win::RegisterKernelObject(std::make_unique<MutexObject>(-1));
  }
  const std::string file_name = EncodeName(StripNamespace(name));
  // The limit applies after encoding: 67 spaces make 2 + 67 * 3 = 203 characters and are refused.
  if (file_name.size() > kMaxEncodedName) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  const std::string folder = LockFolder();
  if (folder.empty()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const std::string path = folder + "/" + file_name;
  // O_CLOEXEC keeps a started program from inheriting the descriptor, which would hold the lock
  // after this process ends.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // Takes the descriptor before the lock attempt, so the error return below closes it too.
  auto object = std::make_unique<MutexObject>(fd);
  DWORD result = ERROR_SUCCESS;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    // The caller still gets a handle, but its descriptor does not hold the lock.
    result = ERROR_ALREADY_EXISTS;
  }
  HANDLE handle = kelvo::win::RegisterKernelObject(std::move(object));
  // Set last, so that nothing done during registration replaces the code the caller reads.
  SetLastError(result);
  return handle;
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initial_owner, const WCHAR* name) {
  if (name == nullptr)
    return CreateMutexA(attributes, initial_owner, nullptr);
  const auto utf8 = kelvo::win::Utf16ToUtf8Strict(name);
  if (!utf8) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateMutexA(attributes, initial_owner, utf8->c_str());
}
