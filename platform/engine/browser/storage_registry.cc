#include "platform/engine/browser/storage_registry.h"

#include <filesystem>
#include <memory>

#include "platform/engine/browser/engine_runtime.h"

namespace kelvo::engine {

std::string NormalizeFolder(const std::string& folder) {
  if (folder.empty())
    return folder;
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(folder, ec);
  if (ec)
    p = folder;
  // Works on the text alone and follows no symbolic links: "/a/b/../c/" becomes "/a/c/", which the
  // loop below cuts to "/a/c" while leaving "/" whole.
  std::string out = p.lexically_normal().string();
  while (out.size() > 1 && out.back() == '/')
    out.pop_back();
  return out;
}

StorageRegistry::~StorageRegistry() {
  Clear();
}

WebKitWebContext* StorageRegistry::Acquire(const std::string& folder) {
  const std::string key = NormalizeFolder(folder);
  Entry& entry = entries_[key];
  if (!entry.context) {
    WebKitWebsiteDataManager* manager = nullptr;
    if (key.empty()) {
      manager = webkit_website_data_manager_new_ephemeral();
    } else {
      const std::string cache = key + "/cache";
      manager = webkit_website_data_manager_new("base-data-directory", key.c_str(),
                                                "base-cache-directory", cache.c_str(), nullptr);
    }
    entry.context = webkit_web_context_new_with_website_data_manager(manager);
    if (!key.empty()) {
      const std::string cookies = key + "/cookies.sqlite";
      webkit_cookie_manager_set_persistent_storage(
          webkit_website_data_manager_get_cookie_manager(manager), cookies.c_str(),
          WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    }
    webkit_cookie_manager_set_accept_policy(webkit_website_data_manager_get_cookie_manager(manager),
                                            WEBKIT_COOKIE_POLICY_ACCEPT_ALWAYS);
    g_object_unref(manager);  // the context holds it
    if (setup_)
      setup_(entry.context, key);
  }
  ++entry.uses;
  // Someone uses the folder again: its data stays, whatever WebKit already deleted of it.
  entry.delete_when_unused = false;
  return entry.context;
}

void StorageRegistry::Release(const std::string& folder) {
  auto it = entries_.find(NormalizeFolder(folder));
  if (it == entries_.end())
    return;
  if (--it->second.uses > 0)
    return;
  if (it->second.delete_when_unused) {
    StartDeleting(it->first, it->second);
    return;
  }
  g_object_unref(it->second.context);
  entries_.erase(it);
}

void StorageRegistry::DeleteWhenUnused(const std::string& folder) {
  const std::string key = NormalizeFolder(folder);
  if (key.empty())
    return;
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    std::error_code ignored;
    std::filesystem::remove_all(key, ignored);  // links are removed, never followed
    return;
  }
  it->second.delete_when_unused = true;
  if (it->second.uses == 0)
    StartDeleting(it->first, it->second);
}

void StorageRegistry::StartDeleting(const std::string& key, Entry& entry) {
  if (entry.deleting)
    return;
  entry.deleting = true;
  webkit_website_data_manager_clear(
      webkit_web_context_get_website_data_manager(entry.context), WEBKIT_WEBSITE_DATA_ALL, 0,
      nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::string> folder(static_cast<std::string*>(data));
        webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result,
                                                 nullptr);
        // The engine may have ended meanwhile, and every context with it.
        if (EngineRuntime* runtime = EngineRuntime::Get())
          runtime->storage().FinishDeleting(*folder);
      },
      new std::string(key));
}

void StorageRegistry::FinishDeleting(const std::string& key) {
  auto it = entries_.find(key);
  if (it == entries_.end())
    return;
  it->second.deleting = false;
  if (it->second.uses > 0)
    return;  // taken again meanwhile: it lives on
  g_object_unref(it->second.context);
  entries_.erase(it);
  std::error_code ignored;
  std::filesystem::remove_all(key, ignored);
}

WebKitWebContext* StorageRegistry::Find(const std::string& folder) const {
  auto it = entries_.find(NormalizeFolder(folder));
  return it == entries_.end() ? nullptr : it->second.context;
}

int StorageRegistry::UseCount(const std::string& folder) const {
  auto it = entries_.find(NormalizeFolder(folder));
  return it == entries_.end() ? 0 : it->second.uses;
}

// Ignores the use counts; a Release that comes afterwards finds no entry and does nothing.
void StorageRegistry::Clear() {
  for (auto& [key, entry] : entries_)
    g_object_unref(entry.context);
  entries_.clear();
}

}  // namespace kelvo::engine
