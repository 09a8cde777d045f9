#include <limits>
#include <string_view>

#include "platform/win/files/atomic_file.h"
#include "platform/win/files/file_lock.h"
#include "platform/win/files/reread_file.h"
#include "platform/win/system/debug_output.h"
#include "src/data/data_directory.h"
#include "src/data/record_file.h"

namespace kelvo {

namespace {

void LogKey(const char16_t* label, const std::string& key) {
  if (!DebugOutputEnabled()) {
    return;  // Spares every record read the conversion of a line nobody sees.
  }
  // The key only: values may hold passwords.
  const std::u16string line = std::u16string(label) + u" " + AnsiToWide(key);
  OutputDebugStringW(line.c_str());
}

bool Save(const std::string& folder, const std::string& key, const std::string& value) {
  if (!IsValidRecordKey(key)) {
    return false;
  }
  LogKey(u"保存数据", key);
  return WriteRecordFile(folder, key, value);
}

std::string Load(const std::string& folder, const std::string& key) {
  if (!IsValidRecordKey(key)) {
    return {};
  }
  LogKey(u"读取数据", key);
  // Pages read their records over and over.
  return RereadWholeFile(folder + "/" + key, std::numeric_limits<std::size_t>::max()).value_or("");
}

}  // namespace

void RemoveInterruptedRecordWrites() {
  // A write takes milliseconds; one this old that nobody holds was cut short.
  constexpr int kMinAgeSeconds = 60;
  if (GetAppDataPath().empty()) {
    return;
  }
  RemoveStaleTemporaryFiles(RecordFolder(), kMinAgeSeconds);
  RemoveStaleTemporaryFiles(CacheFolder(), kMinAgeSeconds);
}

std::string RecordFolder() {
  return GetDataDirectory() + "/" + kRecordFolderName;
}

std::string CacheFolder() {
  return GetDataDirectory() + "/" + kCacheFolderName;
}

std::string TrumpetLockPath() {
  return RecordFolder() + "/" + kTrumpetKey + ":lock";
}

bool IsValidRecordKey(const std::string& key) {
  if (key.empty() || key == "." || key == "..") {
    return false;
  }
  for (char c : key) {
    // Control characters and the characters Windows refuses in file names; '?' is also what
    // characters without a narrow form turn into.
    if (static_cast<unsigned char>(c) < 0x20 ||
        std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

bool WriteRecordFile(const std::string& folder, const std::string& key, const std::string& value) {
  // Its result is not needed: a missing folder makes the write below fail.
  EnsureDirectory(folder);
  std::string content;
  content.reserve(value.size() + 16);
  for (char c : value) {
    if (c == '\0') {
      break;
    }
    if (c == '\n') {
      content.push_back('\r');  // Records are written as text files with Windows line ends.
    }
    content.push_back(c);
  }
  return ReplaceFileAtomically(folder, key, content);
}

std::optional<std::string> ReadRecordFile(const std::string& folder,
                                          const std::string& key,
                                          std::size_t max_bytes,
                                          ReadFailure* failure) {
  return ReadWholeFile(folder + "/" + key, max_bytes, failure);
}

bool SaveRecord(const std::string& key, const std::string& value) {
  const std::string folder = RecordFolder();
  if (key == kTrumpetKey) {
    // A page's whole-document write must not interleave with a store operation.
    EnsureDirectory(folder);
    FileLock lock(TrumpetLockPath());
    if (!lock.held()) {
      return false;
    }
    return Save(folder, key, value);
  }
  return Save(folder, key, value);
}

std::string LoadRecord(const std::string& key) {
  return Load(RecordFolder(), key);
}

bool SaveCacheRecord(const std::string& key, const std::string& value) {
  return Save(CacheFolder(), key, value);
}

std::string LoadCacheRecord(const std::string& key) {
  return Load(CacheFolder(), key);
}

}  // namespace kelvo
