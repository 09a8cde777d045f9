#include "src/browser/browser_cache_folder.h"

#include "platform/engine/cef_cookie.h"
#include "src/data/data_directory.h"

std::string BrowserCacheFolder(int account_id, bool shared) {
  // Without the user's application-data folder the data folder's path would hang off the root of
  // the file system; no folder there is ours to empty.
  if (kelvo::GetAppDataPath().empty())
    return {};
  return kelvo::GetDataDirectory() + "/cacheData/" +
         (shared ? std::string("interface") : std::to_string(account_id));
}

void PrepareBrowserCacheFolder(const std::string& folder) {
  CefRefPtr<CefCookieManager> cookies = CefCookieManager::GetGlobalManager(nullptr);
  if (!folder.empty()) {
    if (cookies && cookies->GetBrowserCountForPath(folder) > 0) {
      cookies->ClearStoragePath(folder, nullptr);
    } else {
      kelvo::DeleteDirectoryTree(folder);
      kelvo::EnsureDirectory(folder);
    }
  }
  if (cookies)
    cookies->SetStoragePath(folder, false, nullptr);
}
