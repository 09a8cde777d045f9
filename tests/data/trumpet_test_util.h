// Helpers for the trumpet store's tests: the raw document on disk.
#pragma once

#include <sys/stat.h>

#include <string>

#include "src/data/data_directory.h"

namespace kelvo::testing {

inline std::string TrumpetPath() {
  return GetDataDirectory() + "/recordData/trumpet";
}

// Inode and modification time: a store write always replaces the file, so an unchanged identity
// means nothing was written.
inline std::pair<ino_t, long> TrumpetFileIdentity() {
  struct stat st {};
  if (stat(TrumpetPath().c_str(), &st) != 0) {
    return {0, 0};
  }
  return {st.st_ino, st.st_mtim.tv_nsec};
}

}  // namespace kelvo::testing
