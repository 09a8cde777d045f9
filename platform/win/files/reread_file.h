// Whole-file reads of small files that are read over and over (a page may read a record on every
// frame). Every read looks the path up, as an open would, so it reads the file the path names at
// that moment, whether that file was rewritten in place, replaced, removed or put there anew; only
// the descriptors of the last few files read are kept, so a file that is still the one its path
// names is read again without being opened and closed. A file made unreadable after it was read
// stays readable here until it is replaced. Thread-safe.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/win/files/atomic_file.h"

// As ReadWholeFile(path, max_bytes, failure).
std::optional<std::string> RereadWholeFile(const std::string& path,
                                           std::size_t max_bytes,
                                           ReadFailure* failure = nullptr);
