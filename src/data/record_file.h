// Record files below the data folder, without the logging and locking of the public functions.
// Shared by the key records and the trumpet store. Thread-safe; no state.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/win/files/atomic_file.h"

namespace kelvo {

inline constexpr char kRecordFolderName[] = "recordData";
inline constexpr char kCacheFolderName[] = "cacheData";
inline constexpr char kTrumpetKey[] = "trumpet";

// <data>/recordData and <data>/cacheData.
std::string RecordFolder();
std::string CacheFolder();

// The key rule of data_directory.h.
bool IsValidRecordKey(const std::string& key);

// The lock file that serialises every load-change-save of the trumpet document. Its name holds ':',
// which no record key can, so a page can never replace it through a record.
std::string TrumpetLockPath();

// Stores `value` as written content (up to the first NUL, LF as CR LF), creating the folder.
bool WriteRecordFile(const std::string& folder, const std::string& key, const std::string& value);

// The stored bytes; nullopt when missing, unreadable, not a regular file (a pipe is never waited
// on) or larger than `max_bytes`. `failure`, when given, says which.
std::optional<std::string> ReadRecordFile(const std::string& folder,
                                          const std::string& key,
                                          std::size_t max_bytes,
                                          ReadFailure* failure = nullptr);

}  // namespace kelvo
