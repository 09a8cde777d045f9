// The folders where browsers keep their cookies and cache: "<data>/cacheData/interface" for
// shared use, "<data>/cacheData/<account id>" for an account. Window thread only.
#pragma once

#include <string>

// The folder for an account (-1 gives the folder "-1"), or the shared one. Empty when the data
// folder cannot be determined.
std::string BrowserCacheFolder(int account_id, bool shared);

// Empties `folder` so a new browser starts with no cookies and no cache, and makes it the storage
// folder of browsers created from now on (session cookies not kept). A folder that a live browser
// still uses is emptied through the engine, never deleted from under it. An empty `folder` keeps
// the new browser's storage in memory only.
void PrepareBrowserCacheFolder(const std::string& folder);
