#include "src/browser/browser_cache_folder.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "platform/engine/cef_cookie.h"
#include "src/browser/cef_client_handler.h"
#include "src/data/data_directory.h"

namespace {

int Percent(std::uint64_t done, std::uint64_t total) {
  if (total == 0)
    return 100;
  const double percent = static_cast<double>(done) * 100.0 / static_cast<double>(total);
  // The folder may have grown since it was measured; the bar never runs past its end.
  return static_cast<int>(std::min(percent, 100.0));
}

// The folder as the holds key it: the same folder named with "." or a trailing "/" is one folder.
std::string HoldKey(const std::string& folder) {
  std::string key = std::filesystem::path(folder).lexically_normal().string();
  while (key.size() > 1 && key.back() == '/')
    key.pop_back();
  return key;
}

// The holds of sleeping tabs on their folders, by folder. Window thread only, as the engine's own
// count of the browsers on each folder is.
std::map<std::string, int>& Holds() {
  static std::map<std::string, int> holds;
  return holds;
}

bool IsHeld(const std::string& folder) {
  return !folder.empty() && Holds().contains(HoldKey(folder));
}

bool BrowsersUse(const std::string& folder) {
  CefRefPtr<CefCookieManager> cookies = CefCookieManager::GetGlobalManager(nullptr);
  return !folder.empty() && cookies && cookies->GetBrowserCountForPath(folder) > 0;
}

// Lets the engine drop the caches of a live folder. A folder that only a sleeping tab holds has
// no browser whose caches could go: the engine would empty it as a whole, so it is left alone.
void DropCachesOf(const std::string& folder) {
  if (!BrowsersUse(folder))
    return;
  if (CefRefPtr<CefCookieManager> cookies = CefCookieManager::GetGlobalManager(nullptr))
    cookies->ClearStoragePath(folder, nullptr);
}

struct Walk {
  std::uint64_t total = 0;
  std::uint64_t done = 0;
  const std::function<void(int)>& progress;

  // Counts every file below a live folder as done, touching none of them.
  void Keep(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::recursive_directory_iterator it(folder, error);
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
      std::error_code status_error;
      const fs::file_status status = it->symlink_status(status_error);
      if (status_error || fs::is_directory(status))
        continue;
      std::error_code size_error;
      const std::uintmax_t size =
          fs::is_regular_file(status) ? fs::file_size(it->path(), size_error) : 0;
      done += size_error ? 0 : size;
      progress(Percent(done, total));
    }
  }

  void Clear(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error)
      return;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
      if (error)
        break;
      const fs::path path = it->path();
      std::error_code status_error;
      const fs::file_status status = it->symlink_status(status_error);
      if (status_error)
        continue;
      if (fs::is_directory(status)) {
        if (CacheFolderInUse(path.string())) {
          // Counted before the engine drops its caches, which it does in its own time.
          Keep(path);
          DropCachesOf(path.string());
        } else {
          Clear(path);
        }
        continue;
      }
      // The whole size counts: the total was measured in 64 bits, and the bar must reach its
      // end for files above 4 GiB as well.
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
};

}  // namespace

std::string BrowserCacheFolder(int account_id, bool shared) {
  // Without the user's application-data folder the data folder's path would hang off the root of
  // the file system; no folder there is ours to empty.
  if (kelvo::GetAppDataPath().empty())
    return {};
  return kelvo::GetDataDirectory() + "/cacheData/" +
         (shared ? std::string("interface") : std::to_string(account_id));
}

bool CacheFolderInUse(const std::string& folder) {
  return BrowsersUse(folder) || IsHeld(folder);
}

CacheFolderHold::CacheFolderHold(std::string folder) : folder_(std::move(folder)) {
  if (!folder_.empty())
    ++Holds()[HoldKey(folder_)];
}

CacheFolderHold::~CacheFolderHold() {
  Release();
}

CacheFolderHold::CacheFolderHold(CacheFolderHold&& other) noexcept
    : folder_(std::exchange(other.folder_, {})) {}

CacheFolderHold& CacheFolderHold::operator=(CacheFolderHold&& other) noexcept {
  if (this != &other) {
    Release();
    folder_ = std::exchange(other.folder_, {});
  }
  return *this;
}

void CacheFolderHold::Release() {
  if (folder_.empty())
    return;
  const auto it = Holds().find(HoldKey(folder_));
  if (it != Holds().end() && --it->second <= 0)
    Holds().erase(it);
  folder_.clear();
}

void PrepareBrowserCacheFolder(const std::string& folder) {
  if (!folder.empty() && !CacheFolderInUse(folder)) {
    kelvo::DeleteDirectoryTree(folder);
    kelvo::EnsureDirectory(folder);
  }
  if (CefRefPtr<CefCookieManager> cookies = CefCookieManager::GetGlobalManager(nullptr))
    cookies->SetStoragePath(folder, false, nullptr);
}

bool ClearCacheFolder(const std::string& folder) {
  if (folder.empty())
    return false;
  if (CacheFolderInUse(folder)) {
    DropCachesOf(folder);
    return false;
  }
  return kelvo::DeleteDirectoryTree(folder);
}

void RemoveCacheFolderWhenClosed(CCefClientHandler* handler, const std::string& folder) {
  // A sleeping tab of the account keeps the folder, whoever closes.
  if (folder.empty() || IsHeld(folder))
    return;
  CefRefPtr<CefCookieManager> cookies = CefCookieManager::GetGlobalManager(nullptr);
  if (!cookies)
    return;
  const int users = cookies->GetBrowserCountForPath(folder);
  // With this browser its only user, the engine deletes the folder after the close: it alone
  // knows when its network side has let go of the files.
  if (users == 0 || (handler != nullptr && users == 1)) {
    cookies->DeleteStoragePath(folder);
    return;
  }
  if (handler == nullptr)
    return;
  // Others use it now; the last of them may be gone by the time this browser is.
  handler->RunWhenClosed([folder] {
    CefRefPtr<CefCookieManager> now = CefCookieManager::GetGlobalManager(nullptr);
    if (now && !CacheFolderInUse(folder))
      now->DeleteStoragePath(folder);
  });
}

void ClearCacheDataWithProgress(const std::string& cache_folder,
                                const std::function<void(int percent)>& progress) {
  Walk walk{kelvo::GetDirectorySize(cache_folder), 0, progress};
  walk.Clear(cache_folder);
  // Live folders change while they are walked (the engine writes and drops files in its own
  // time): the bar ends at its end all the same.
  if (Percent(walk.done, walk.total) < 100)
    progress(100);
}
