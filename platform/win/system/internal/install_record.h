// The install record: what the installed uninstall entries of the client say (its version above
// all), written by `cmake --install` as a key file whose groups are the entries' names and whose
// keys are their values ("DisplayVersion=1.0.0").
#pragma once

// Internal to platform/win: only its own libraries (and its white-box tests) define this.
#ifndef KELVO_WIN_INTERNAL
#error "internal header of platform/win; include the concern's public header instead"
#endif

#include <optional>
#include <string>
#include <string_view>

namespace kelvo::win {

// <prefix>/share/kelvo/install-record.ini for an executable installed as <prefix>/bin/<name>;
// empty when the executable's path is unknown.
std::string InstallRecordPath();

// The entry of that name (ASCII letter case ignored) exists in the record at `path`.
bool HasInstallRecordEntry(const std::string& path, std::string_view entry);
// A value of an entry; nullopt when the record, the entry or the value is missing.
std::optional<std::string> ReadInstallRecordValue(const std::string& path,
                                                  std::string_view entry,
                                                  std::string_view value);

}  // namespace kelvo::win
