#include <filesystem>
#include <memory>

#include "platform/engine/browser/callback_queue.h"
#include "platform/engine/browser/engine_runtime.h"
#include "platform/engine/cef_cookie.h"

namespace kelvo::engine {
namespace {

void Complete(CefRefPtr<CefCompletionCallback> callback) {
  if (callback)
    QueueOnMainLoop([callback] { callback->OnComplete(); });
}

// Deletes what is inside `folder` without following links out of it.
void EmptyFolder(const std::string& folder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::error_code ignored;
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

// Clears `folder`, for which BeginClear was called, and ends the clear once WebKit is done.
void StartClear(const std::string& folder, CefRefPtr<CefCompletionCallback> callback) {
  EngineRuntime* runtime = EngineRuntime::Get();
  if (!runtime)
    return;  // the engine is gone, and its callbacks with it
  WebKitWebContext* context = runtime->storage().Find(folder);
  if (!context) {
    // Its last browser closed meanwhile: the files are all there is.
    EmptyFolder(folder);
    runtime->EndClear(folder);
    Complete(callback);
    return;
  }
  struct Pending {
    std::string folder;
    CefRefPtr<CefCompletionCallback> callback;
  };
  // A live context keeps everything that holds its browsers' sessions (cookies, local storage,
  // IndexedDB, service workers, HSTS): only what costs nobody a login goes.
  constexpr auto kDroppable = static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_MEMORY_CACHE |
                                                                  WEBKIT_WEBSITE_DATA_DISK_CACHE);
  webkit_website_data_manager_clear(
      webkit_web_context_get_website_data_manager(context), kDroppable, 0, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result,
                                                 nullptr);
        // Browsers made for the folder meanwhile start loading now, before the caller hears.
        if (EngineRuntime* now = EngineRuntime::Get())
          now->EndClear(pending->folder);
        Complete(pending->callback);
      },
      new Pending{folder, std::move(callback)});
}

class CookieManagerImpl : public CefCookieManager {
 public:
  bool SetStoragePath(const CefString& path,
                      bool,
                      CefRefPtr<CefCompletionCallback> callback) override {
    EngineRuntime* runtime = EngineRuntime::Get();
    if (!runtime)
      return false;
    // Session cookies never reach the disk: WebKit's store keeps only cookies with an expiry.
    runtime->set_current_storage(NormalizeFolder(path.ToString()));
    Complete(callback);
    return true;
  }

  CefString GetStoragePath() override {
    EngineRuntime* runtime = EngineRuntime::Get();
    return runtime ? CefString(runtime->current_storage()) : CefString();
  }

  bool ClearStoragePath(const CefString& path, CefRefPtr<CefCompletionCallback> callback) override {
    EngineRuntime* runtime = EngineRuntime::Get();
    const std::string folder = NormalizeFolder(path.ToString());
    if (!runtime || folder.empty())
      return false;
    WebKitWebContext* context = runtime->storage().Find(folder);
    if (!context) {
      EmptyFolder(folder);
      Complete(callback);
      return true;
    }
    runtime->BeginClear(folder);
    const guint delay = runtime->storage_clear_delay_for_testing();
    if (delay == 0) {
      StartClear(folder, callback);
      return true;
    }
    struct Held {
      std::string folder;
      CefRefPtr<CefCompletionCallback> callback;
    };
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, delay,
        [](gpointer data) -> gboolean {
          auto* held = static_cast<Held*>(data);
          StartClear(held->folder, held->callback);
          return G_SOURCE_REMOVE;
        },
        new Held{folder, callback}, [](gpointer data) { delete static_cast<Held*>(data); });
    return true;
  }

  int GetBrowserCountForPath(const CefString& path) override {
    EngineRuntime* runtime = EngineRuntime::Get();
    return runtime ? runtime->storage().UseCount(path.ToString()) : 0;
  }

  void DeleteStoragePath(const CefString& path) override {
    if (EngineRuntime* runtime = EngineRuntime::Get())
      runtime->storage().DeleteWhenUnused(path.ToString());
  }

  bool FlushStore(CefRefPtr<CefCompletionCallback> callback) override {
    Complete(callback);
    return true;
  }

  IMPLEMENT_REFCOUNTING(CookieManagerImpl);
};

}  // namespace
}  // namespace kelvo::engine

CefRefPtr<CefCookieManager> CefCookieManager::GetGlobalManager(
    CefRefPtr<CefCompletionCallback> callback) {
  static CefCookieManager* manager = [] {
    auto* m = new kelvo::engine::CookieManagerImpl();
    m->AddRef();  // the process's one manager is never released
    return m;
  }();
  kelvo::engine::Complete(callback);
  return manager;
}
