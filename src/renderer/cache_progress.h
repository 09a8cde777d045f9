// Clearing the cache folder with a progress report per file, for the page's progress bar.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kelvo::page {

// Deletes every file below `folder` in listing order (a sub-folder's files where the sub-folder is
// met), calling `progress` after each file with trunc(done * 100 / total), at most 100 (100 when
// `total` is 0), then removes each folder (which fails while something in it stays). A symbolic
// link is removed as itself, never followed. A file that cannot be deleted still counts as done.
// Nothing happens when the folder cannot be listed.
void ClearCacheWithProgress(const std::string& folder,
                            std::uint64_t total,
                            std::uint64_t& done,
                            const std::function<void(int percent)>& progress);

}  // namespace kelvo::page
