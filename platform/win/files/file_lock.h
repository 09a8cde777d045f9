// An exclusive lock over a lock file: excludes every other holder of the same lock file, in other
// processes and in other threads of this process alike (each FileLock opens the file afresh, and
// flock treats separate opens as separate owners). Not re-entrant: a thread that already holds a
// lock on a file and asks again for the same file waits for itself forever.
#pragma once

#include <string>

class FileLock {
 public:
  // Creates the lock file when needed (0600, given to the desktop user when root works for one)
  // and waits until the lock is held. Check held() afterwards: an unusable lock file gives an
  // object that holds nothing.
  explicit FileLock(const std::string& lock_path);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  [[nodiscard]] bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};
