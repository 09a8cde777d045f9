// The folders where browsers keep their cookies and cache: "<data>/cacheData/interface" for
// shared use, "<data>/cacheData/<account id>" for an account, and the one rule for clearing them.
// Window thread only.
//
// A folder is live while a browser exists or is being created on it. Every clear of a live
// folder keeps what holds its browsers' sessions (cookies, local storage, IndexedDB, service
// workers, HSTS) and drops only what the engine can drop without logging anyone out (its HTTP and
// memory caches); nothing of it is unlinked from under the engine. A folder no live browser uses
// is removed as a whole. A folder held for a sleeping tab (CacheFolderHold) is live too, although
// no browser uses it: nothing of it is cleared, since without a browser the engine has no caches
// of it to drop and every file there may hold the session its tab wakes to. Browser creation runs
// on this thread in one step, so no clear can fall between the choice of a folder and the browser
// that takes it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/engine/cef_base.h"

class CCefClientHandler;

// The folder for an account (-1 gives the folder "-1"), or the shared one. Empty when the data
// folder cannot be determined.
std::string BrowserCacheFolder(int account_id, bool shared);

// Whether a live browser uses `folder`, or a sleeping tab holds it.
bool CacheFolderInUse(const std::string& folder);

// Keeps a folder live while no browser uses it (a sleeping tab's): it is neither emptied for the
// next browser on it nor cleared nor removed while any hold on it lasts. Movable, not copyable.
class CacheFolderHold {
 public:
  CacheFolderHold() = default;
  explicit CacheFolderHold(std::string folder);
  ~CacheFolderHold();
  CacheFolderHold(CacheFolderHold&& other) noexcept;
  CacheFolderHold& operator=(CacheFolderHold&& other) noexcept;
  CacheFolderHold(const CacheFolderHold&) = delete;
  CacheFolderHold& operator=(const CacheFolderHold&) = delete;

  bool holds() const { return !folder_.empty(); }
  void Release();

 private:
  std::string folder_;
};

// Makes `folder` the storage folder of browsers created from now on (session cookies not kept).
// A folder in use is shared as it is: the new browser joins its live storage. Any other folder
// is emptied first, so the new browser starts with no cookies and no cache. An empty `folder`
// keeps the new browser's storage in memory only.
void PrepareBrowserCacheFolder(const std::string& folder);

// Clears `folder` by the rule above. True when the folder itself is gone.
bool ClearCacheFolder(const std::string& folder);

// Removes `folder` once the browser of `handler` has closed, unless another live browser uses it
// then; at once when that browser no longer lives (or never did). A folder a sleeping tab holds
// stays.
void RemoveCacheFolderWhenClosed(CCefClientHandler* handler, const std::string& folder);

// Clears everything below `cache_folder` (<data>/cacheData: cache-side records and the storage
// folders) in listing order, calling `progress` after each file with trunc(done * 100 / total),
// at most 100 (100 when `total` is 0). A file of a live folder stays and counts as done; the
// engine drops that folder's caches. Other files are deleted, a symbolic link as itself, never
// followed; a file that cannot be deleted still counts as done. Each folder is then removed,
// which fails while something in it stays. Nothing happens when `cache_folder` cannot be listed.
void ClearCacheDataWithProgress(const std::string& cache_folder,
                                const std::function<void(int percent)>& progress);
