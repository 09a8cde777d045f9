// The client-wide clean-up of the cache folder.
#pragma once

#include <string>

namespace kelvo::ui {

// Empties the cache folder (<data>/cacheData): cache-side records and the browsers' storage
// folders. A storage folder that a live browser still uses (the lobby's always) keeps its
// sessions and loses only its caches (browser_cache_folder.h); everything else is removed.
// Symbolic links are removed as themselves, never followed.
void CleanCacheData(const std::string& cache_folder);

}  // namespace kelvo::ui
