/*
 * Takes an flock on its own descriptor in the constructor and keeps it open for the object's life,
 * since the destructor's close is what ends the lock.
 */
#include "platform/win/files/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/win/system/known_folders.h"

FileLock::FileLock(const std::string& lock_path) {
  const int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    return;
  }
  GiveToDesktopUser(fd);
  int result = 0;
  do {
    result = flock(fd, LOCK_EX);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    close(fd);
    return;
  }
  // Stored after flock succeeded, so a non-negative fd_ means held.
  fd_ = fd;
}

FileLock::~FileLock() {
  if (fd_ >= 0) {
    close(fd_);  // Closing the only descriptor of this open releases the lock.
  }
}
