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

// How the temporary files of ReplaceFileAtomically begin.
inline constexpr char kTemporaryFilePrefix[] = ":tmp-";

// Removes what interrupted replacements left in `folder`: temporary files that no writer holds
// any more and that are at least `min_age_seconds` old. A file a writer in any process is still
// writing is never touched, nor anything but regular files. Answers how many were removed.
int RemoveStaleTemporaryFiles(const std::string& folder, int min_age_seconds);

// Why ReadWholeFile gave no content.
enum class ReadFailure {
  kNone,
  kMissing,         // Nothing by that name (or a folder on the way is missing or not a folder).
  kNotRegularFile,  // A folder, pipe, socket or device: never read, never waited on.
  kTooLarge,        // Larger than max_bytes, or grew past it while being read.
  kReadError,       // There, but it could not be opened or read: permission, no descriptors, I/O.
};

// Reads a whole regular file, refusing files larger than `max_bytes` (the answer is then nullopt,
// as for a file that cannot be opened or read). The open never blocks, so a pipe planted under the
// name is refused at once. `failure`, when given, says why there is no content.
std::optional<std::string> ReadWholeFile(const std::string& path,
                                         std::size_t max_bytes,
                                         ReadFailure* failure = nullptr);
