#include "src/ui/cache_cleanup.h"

#include "src/browser/browser_cache_folder.h"

namespace kelvo::ui {

void CleanCacheData(const std::string& cache_folder) {
  ClearCacheDataWithProgress(cache_folder, [](int) {});
}

}  // namespace kelvo::ui
