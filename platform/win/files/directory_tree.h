// Walking a folder tree without following symbolic links: its total size and its removal.
// A link anywhere in the tree counts and is removed as itself, so a link planted inside a folder
// can never make a walk measure or delete anything outside it. Thread-safe; no state.
#pragma once

#include <cstdint>

// Sum of the whole 64-bit sizes of every non-folder entry below `path`, links counted as
// themselves. A folder (or sub-folder) that cannot be listed, or a `path` that is a link,
// contributes 0.
std::uint64_t GetFolderTreeSize(const char* path);

// Empties `path` and removes it. When the folder cannot be listed (missing, not a folder, a link)
// nothing is deleted and the result is false. Inside a folder, the first entry that cannot be
// removed ends that folder's listing; what was removed before stays removed. The folder itself is
// always attempted; the result is whether it is gone.
bool RemoveFolderTree(const char* path);
