/*
 * Keeps registry keys and values in one JSON document shaped as {"keys": {key: {name: {type,
 * data}}}}. Nothing is cached: each query parses the file again, so changes by other processes
 * show up on the next call. Changes go through Modify, which holds an exclusive file lock from
 * load to save, so that two writers cannot overwrite each other's edits; queries take no lock.
 */
#include "platform/win/system/internal/registry_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include <glib.h>
#include <nlohmann/json.hpp>

#include "platform/win/system/internal/config_folder.h"
#include "platform/win/system/last_error.h"

namespace kelvo::win {
namespace {

using nlohmann::json;

// A missing, unparsable or wrongly shaped file reads as an empty store. The result thus has an
// object under "keys" in every case, which the queries rely on: operator[] on a const json must
// not be given an absent member.
json ReadDocument(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return json{{"keys", json::object()}};
  json doc = json::parse(in, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object() || !doc.contains("keys") || !doc["keys"].is_object()) {
    return json{{"keys", json::object()}};
  }
  return doc;
}

// An flock belongs to the open file, and each FileLock opens its own, so threads of one process
// exclude each other too. Closing the descriptor releases the lock.
class FileLock {
 public:
  explicit FileLock(const std::string& path)
      : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
    if (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() {
    if (fd_ >= 0)
      close(fd_);
  }
  bool held() const { return fd_ >= 0; }

 private:
  int fd_;
};

// JSON text must be UTF-8 while value data can be arbitrary bytes, hence base64: the bytes 41 42
// 00 become "QUIA".
std::string Encode(const std::string& bytes) {
  std::unique_ptr<gchar, decltype(&g_free)> text(
      g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()), &g_free);
  return text.get();
}

std::optional<std::string> Decode(const json& value) {
  if (!value.is_string())
    return std::nullopt;
  gsize length = 0;
  std::unique_ptr<guchar, decltype(&g_free)> bytes(
      g_base64_decode(value.get<std::string>().c_str(), &length), &g_free);
  if (!bytes)
    return std::string();
  return std::string(reinterpret_cast<const char*>(bytes.get()), length);
}

}  // namespace

std::string DefaultRegistryStorePath() {
  const std::string config = UserConfigFolder();
  return config.empty() ? std::string() : config + "/kelvo/registry.json";
}

// A key also exists when only a subkey of it is stored: "A\B" makes "A" exist. "AB" does not,
// because the prefix ends in a backslash.
bool RegistryStore::KeyExists(const std::string& key) const {
  const json doc = ReadDocument(path_);
  const std::string prefix = key + "\\";
  for (const auto& [name, _] : doc["keys"].items()) {
    if (name == key || name.compare(0, prefix.size(), prefix) == 0)
      return true;
  }
  return false;
}

std::optional<RegistryValue> RegistryStore::GetValue(const std::string& key,
                                                     const std::string& name) const {
  const json doc = ReadDocument(path_);
  const json& keys = doc["keys"];
  if (!keys.contains(key) || !keys[key].is_object() || !keys[key].contains(name)) {
    return std::nullopt;
  }
  const json& entry = keys[key][name];
  if (!entry.is_object() || !entry.contains("type") || !entry["type"].is_number_unsigned()) {
    return std::nullopt;
  }
  auto data = Decode(entry.value("data", json()));
  if (!data)
    return std::nullopt;
  return RegistryValue{entry["type"].get<DWORD>(), std::move(*data)};
}

namespace {

// Runs one load-change-save of the document under its lock.
DWORD Modify(const std::string& path, const std::function<DWORD(json& keys)>& change) {
  if (path.empty())
    return ERROR_ACCESS_DENIED;
  const auto slash = path.find_last_of('/');
  if (!MakeFolders(path.substr(0, slash), 0700))
    return ERROR_ACCESS_DENIED;
  FileLock lock(path + ".lock");
  if (!lock.held())
    return ERROR_ACCESS_DENIED;
  json doc = ReadDocument(path);
  if (!doc.contains("keys"))
    doc["keys"] = json::object();
  json& keys = doc["keys"];
  const DWORD result = change(keys);
  // The change worked on a copy in memory, so returning here leaves the file as it was.
  if (result != ERROR_SUCCESS)
    return result;
  return WriteFileAtomically(path, doc.dump(), 0600) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

}  // namespace

DWORD RegistryStore::CreateKey(const std::string& key, bool* created) {
  *created = false;
  if (KeyExists(key))
    return ERROR_SUCCESS;
  return Modify(path_, [&](json& keys) {
    // KeyExists ran before the lock was taken; another writer may have added the key since.
    if (!keys.contains(key)) {
      keys[key] = json::object();
      *created = true;
    }
    return ERROR_SUCCESS;
  });
}

DWORD RegistryStore::SetValue(const std::string& key,
                              const std::string& name,
                              const RegistryValue& value) {
  return Modify(path_, [&](json& keys) {
    if (!keys.contains(key) || !keys[key].is_object())
      keys[key] = json::object();
    keys[key][name] = json{{"type", value.type}, {"data", Encode(value.data)}};
    return ERROR_SUCCESS;
  });
}

DWORD RegistryStore::DeleteValue(const std::string& key, const std::string& name) {
  // Tested first without the lock, so that deleting an absent value creates no folder or lock
  // file. The test is repeated under the lock because the value may vanish in between.
  if (!GetValue(key, name))
    return ERROR_FILE_NOT_FOUND;
  return Modify(path_, [&](json& keys) -> DWORD {
    if (!keys.contains(key) || !keys[key].is_object() || !keys[key].contains(name)) {
      return ERROR_FILE_NOT_FOUND;
    }
    keys[key].erase(name);
    return ERROR_SUCCESS;
  });
}

}  // namespace kelvo::win
