#include "src/renderer/cache_progress.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace kelvo::page {
namespace {

int Percent(std::uint64_t done, std::uint64_t total) {
  if (total == 0)
    return 100;
  const double percent = static_cast<double>(done) * 100.0 / static_cast<double>(total);
  // The folder may have grown since it was measured; the bar never runs past its end.
  return static_cast<int>(std::min(percent, 100.0));
}

}  // namespace

void ClearCacheWithProgress(const std::string& folder,
                            std::uint64_t total,
                            std::uint64_t& done,
                            const std::function<void(int percent)>& progress) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error)
    return;
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    if (error)
      break;
    const fs::path path = it->path();
    const fs::file_status status = it->symlink_status(error);
    if (error)
      continue;
    if (fs::is_directory(status)) {
      ClearCacheWithProgress(path.string(), total, done, progress);
      continue;
    }
    // The whole size counts: the total was measured in 64 bits, and the bar must reach its end
    // for files above 4 GiB as well.
    std::error_code size_error;
    const std::uintmax_t size = fs::is_regular_file(status) ? fs::file_size(path, size_error) : 0;
    std::error_code remove_error;
    fs::remove(path, remove_error);
    done += size_error ? 0 : size;
    progress(Percent(done, total));
  }
  std::error_code remove_error;
  fs::remove(folder, remove_error);  // fails while something in it stays
}

}  // namespace kelvo::page
