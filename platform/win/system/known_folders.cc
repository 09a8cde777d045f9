/*
 * Works out which user the process serves and where that user's application data lives. The rules
 * read the uid, variables and accounts through an AppDataEnvironment, which
 * CurrentAppDataEnvironment fills from the real process. A desktop user, looked for only under
 * root, takes precedence over the environment; without one, the variables are tried and then the
 * account itself. The ownership functions use the same search, so folder and owner agree.
 */
#include "platform/win/system/known_folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The whole text must be a decimal number up to 0x7FFFFFFF: 1000 passes, while 1000x, -1 and an
// empty text give nullopt.
std::optional<uid_t> ParseUid(const std::string& text) {
  unsigned long value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty() || value > 0x7FFFFFFFUL) {
    return std::nullopt;
  }
  return static_cast<uid_t>(value);
}

std::optional<DesktopUser> LookUpUser(uid_t uid) {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384U);
  passwd entry{};
  passwd* found = nullptr;
  // ERANGE means the buffer is too small for the account's strings, so it is doubled and the
  // lookup repeated.
  while (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (found == nullptr) {
    return std::nullopt;
  }
  // The entry's strings point into the buffer, so the home is copied out before the buffer goes.
  return DesktopUser{found->pw_uid, found->pw_gid, found->pw_dir != nullptr ? found->pw_dir : ""};
}

std::string LocalShareOf(const std::string& home) {
  if (home.empty() || home.front() != '/') {
    return {};
  }
  // /home/a and /home/a/ both give /home/a/.local/share.
  std::string path = home;
  if (path.back() != '/') {
    path += '/';
  }
  return path + ".local/share";
}

}  // namespace

AppDataEnvironment CurrentAppDataEnvironment() {
  // The client never changes its user ids, so the one it started with holds for its whole life;
  // asking the kernel each time cost a system call on every record read.
  static const uid_t effective_uid = geteuid();
  AppDataEnvironment env;
  env.effective_uid = effective_uid;
  env.get_env = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) {
      return std::nullopt;
    }
    return std::string(value);
  };
  env.get_user = LookUpUser;
  return env;
}

std::optional<DesktopUser> FindDesktopUser(const AppDataEnvironment& env) {
  if (env.effective_uid != 0) {
    return std::nullopt;
  }
  for (const char* name : {"SUDO_UID", "PKEXEC_UID"}) {
    std::optional<std::string> text = env.get_env(name);
    if (!text) {
      continue;
    }
    std::optional<uid_t> uid = ParseUid(*text);
    // The first variable that is set decides: a malformed or zero SUDO_UID ends the search, and
    // PKEXEC_UID is not tried.
    if (!uid || *uid == 0) {
      return std::nullopt;
    }
    return env.get_user(*uid);
  }
  return std::nullopt;
}

std::optional<DesktopUser> FindDesktopUser() {
  return FindDesktopUser(CurrentAppDataEnvironment());
}

std::string ResolveAppDataFolder(const AppDataEnvironment& env) {
  // Once a desktop user is found, root's own variables are not consulted, even if that user's home
  // gives no folder.
  if (std::optional<DesktopUser> user = FindDesktopUser(env)) {
    return LocalShareOf(user->home);
  }
  if (std::optional<std::string> xdg = env.get_env("XDG_DATA_HOME")) {
    // Relative values are invalid by the XDG rules and are ignored.
    if (!xdg->empty() && xdg->front() == '/') {
      return *xdg;
    }
  }
  if (std::optional<std::string> home = env.get_env("HOME"); home && !home->empty()) {
    return LocalShareOf(*home);
  }
  if (std::optional<DesktopUser> self = env.get_user(env.effective_uid)) {
    return LocalShareOf(self->home);
  }
  return {};
}

HRESULT SHGetFolderPathA(HWND /*hwnd*/, int csidl, HANDLE token, DWORD /*flags*/, char* path) {
  if (path == nullptr || csidl != CSIDL_APPDATA || token != nullptr) {
    return E_INVALIDARG;
  }
  // A failure below leaves the caller an empty string instead of old bytes.
  path[0] = '\0';
  std::string folder = ResolveAppDataFolder(CurrentAppDataEnvironment());
  // The size excludes the terminator, so at most MAX_PATH - 1 characters fit.
  if (folder.empty() || folder.size() >= MAX_PATH) {
    return E_FAIL;
  }
  std::memcpy(path, folder.c_str(), folder.size() + 1);
  return S_OK;
}

bool GiveToDesktopUser(int fd) {
  std::optional<DesktopUser> user = FindDesktopUser();
  return !user || fchown(fd, user->uid, user->gid) == 0;
}

bool GiveToDesktopUser(const std::string& path) {
  std::optional<DesktopUser> user = FindDesktopUser();
  // Never through a link: only the entry we made changes hands.
  return !user || lchown(path.c_str(), user->uid, user->gid) == 0;
}
