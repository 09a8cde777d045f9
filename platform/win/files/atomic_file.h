// Whole-file replacement that readers never see half done. Thread-safe; no state.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Writes `content` to a temporary file in `folder` (a name with ':' that no record key can have),
// flushes it to disk, and renames it over folder/name, so that a reader in any thread or process
// sees the old file or the new one, never a partial one. The file is private to the user (0600)
// and, when root works for a desktop user, belongs to that user. False, with the old file left in
// place, when any step fails.
bool ReplaceFileAtomically(const std::string& folder,
                           const std::string& name,
                           std::string_view content);

// Reads a whole file, refusing files larger than `max_bytes` (the answer is then nullopt, as for a
// file that cannot be opened or read).
std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t max_bytes);
