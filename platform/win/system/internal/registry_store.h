// The private file-backed store behind every registry key that has no Linux counterpart of its
// own: one JSON document, replaced whole on every change under an exclusive lock, so that writers
// in several threads or processes never lose each other's values. An unreadable document counts
// as empty.
#pragma once

// Internal to platform/win: only its own libraries (and its white-box tests) define this.
#ifndef KELVO_WIN_INTERNAL
#error "internal header of platform/win; include the concern's public header instead"
#endif

#include <optional>
#include <string>

#include "platform/win/win_types.h"

namespace kelvo::win {

struct RegistryValue {
  DWORD type = 0;
  // String types hold UTF-8 text without a terminator; other types hold the raw bytes.
  std::string data;
};

class RegistryStore {
 public:
  // The document at `path`; its lock file is `path` + ".lock".
  explicit RegistryStore(std::string path) : path_(std::move(path)) {}

  // Keys are full paths in lower case ("hkey_current_user\software\x").
  bool KeyExists(const std::string& key) const;
  DWORD CreateKey(const std::string& key, bool* created);
  std::optional<RegistryValue> GetValue(const std::string& key, const std::string& name) const;
  DWORD SetValue(const std::string& key, const std::string& name, const RegistryValue& value);
  DWORD DeleteValue(const std::string& key, const std::string& name);

 private:
  std::string path_;
};

// <config>/kelvo/registry.json of the user the process works for; empty when unknown.
std::string DefaultRegistryStorePath();

}  // namespace kelvo::win
