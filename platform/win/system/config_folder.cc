/*
 * Finds the per-user configuration folder and gives callers the means to create folders and
 * replace files. When root works for a desktop user, the path comes from that user's account, and
 * new folders and files are handed over to them. No state is kept between calls.
 */
#include "platform/win/system/internal/config_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/win/system/known_folders.h"

namespace kelvo::win {

std::string UserConfigFolder() {
  if (auto user = FindDesktopUser())
    return user->home + "/.config";
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
    return config;
  }
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    return std::string(home) + "/.config";
  }
  return {};
}

bool MakeFolders(const std::string& path, int mode) {
  if (path.empty())
    return false;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0)
    return S_ISDIR(st.st_mode);
  const auto slash = path.find_last_of('/');
  // Parents come first, since mkdir makes one level only; slash > 0 ends the recursion below the
  // root.
  if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash), mode)) {
    return false;
  }
  // EEXIST is accepted because another process may create the folder after the stat above.
  if (mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
    return false;
  GiveToDesktopUser(path);
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteFileAtomically(const std::string& path, std::string_view content, int mode) {
  std::string temp = path + ".XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0)
    return false;
  bool ok = fchmod(fd, static_cast<mode_t>(mode)) == 0;
  for (std::size_t done = 0; ok && done < content.size();) {
    const ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    ok = n > 0;
    if (ok)
      done += static_cast<std::size_t>(n);
  }
  // Content and owner are settled before the rename makes the file visible under its name.
  ok = ok && fsync(fd) == 0 && GiveToDesktopUser(fd);
  ok = (close(fd) == 0) && ok;
  ok = ok && rename(temp.c_str(), path.c_str()) == 0;
  if (!ok)
    unlink(temp.c_str());
  return ok;
}

}  // namespace kelvo::win
