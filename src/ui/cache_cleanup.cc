/*
 * Takes a full listing of the folder before removing anything, so deletions cannot disturb the
 * directory iteration, then sends each entry down one of three routes: emptied by the engine,
 * deleted as a tree, or removed singly.
 */
#include "src/ui/cache_cleanup.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/engine/cef_cookie.h"
#include "src/data/data_directory.h"

namespace kelvo::ui {

void CleanCacheData(const std::string& cache_folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(cache_folder, error), end; !error && it != end;
       it.increment(error)) {
    entries.push_back(*it);
  }
  CefRefPtr<CefCookieManager> cookies = CefCookieManager::GetGlobalManager(nullptr);
  for (const fs::directory_entry& entry : entries) {
    const std::string path = entry.path().string();
    // is_directory follows links, so a link to a folder needs the second test to reach the single
    // removal below.
    const bool is_folder = entry.is_directory(error) && !entry.is_symlink(error);
    if (is_folder && cookies && cookies->GetBrowserCountForPath(path) > 0) {
      cookies->ClearStoragePath(path, nullptr);
    } else if (is_folder) {
      kelvo::DeleteDirectoryTree(path);
    } else {
      fs::remove(entry.path(), error);
    }
  }
}

}  // namespace kelvo::ui
