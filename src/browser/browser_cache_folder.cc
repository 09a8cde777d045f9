#include "src/browser/browser_cache_folder.h"

#include "platform/engine/cef_cookie.h"
#include "src/data/data_directory.h"

std::string BrowserCacheFolder(int account_id, bool shared) {
  const std::string data = kelvo::GetDataDirectory();
  if (data.empty())
    return {};
  return data + "/cacheData/" + (shared ? std::string("interface") : std::to_string(account_id));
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
