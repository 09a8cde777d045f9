// Cookie storage. Each browser keeps the storage folder that was current when it was created, so
// browsers made for different folders never share cookies or cache; browsers made for the same
// folder share one storage. Main thread only.
#pragma once

#include "platform/engine/cef_base.h"
#include "platform/engine/cef_string.h"

class CefCompletionCallback : public CefBaseRefCounted {
 public:
  virtual void OnComplete() = 0;
};

class CefCookieManager : public CefBaseRefCounted {
 public:
  // The one manager of the browser process. `callback`, when given, is queued once the manager
  // is ready.
  static CefRefPtr<CefCookieManager> GetGlobalManager(CefRefPtr<CefCompletionCallback> callback);

  // Makes `path` the storage folder of browsers created from now on (empty: storage in memory
  // only). Browsers that already exist keep theirs. Session cookies are kept on disk only when
  // `persist_session_cookies` is set. `callback` is queued once done.
  virtual bool SetStoragePath(const CefString& path,
                              bool persist_session_cookies,
                              CefRefPtr<CefCompletionCallback> callback) = 0;
  virtual CefString GetStoragePath() = 0;

  // Clears the storage folder `path`. While a live browser uses it, the engine drops only its
  // HTTP and memory caches: cookies, local storage, IndexedDB, service workers and HSTS stay,
  // so nobody is logged out, and no file is unlinked from under the engine. With no live browser
  // on it, what is in the folder is deleted; the folder itself stays. Asynchronous: `callback` is
  // queued once done. A browser created for the folder before then waits with its first load
  // until the clear is done.
  virtual bool ClearStoragePath(const CefString& path,
                                CefRefPtr<CefCompletionCallback> callback) = 0;

  // Number of live browsers that use `path` (0 when none).
  virtual int GetBrowserCountForPath(const CefString& path) = 0;

  // Deletes the storage folder `path` with everything in it once no browser uses it: at once when
  // none does, else after its last browser closed, through the engine (which may otherwise write
  // into the folder again while it lets go of it). A browser created for the folder before then
  // cancels the deletion.
  virtual void DeleteStoragePath(const CefString& path) = 0;

  virtual bool FlushStore(CefRefPtr<CefCompletionCallback> callback) = 0;
};
