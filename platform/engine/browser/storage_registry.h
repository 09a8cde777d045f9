// One WebKit web context (with its website data manager, cookie store, cache and web processes)
// per storage folder. Browsers made for one folder share its context; the context goes when the
// last of them closed. Main thread only.
//
// A folder can be marked for deletion. Its files cannot simply be unlinked once its last browser
// closed: the context's network process still holds them then, and writes some of them again
// (origin records of its storage) while it shuts its session down, after the context is gone. So
// a marked folder's data is first deleted through WebKit, while the context still lives, and only
// then do the context and the folder go.
#pragma once

#include <webkit2/webkit2.h>

#include <map>
#include <string>

namespace kelvo::engine {

class StorageRegistry {
 public:
  StorageRegistry() = default;
  ~StorageRegistry();
  StorageRegistry(const StorageRegistry&) = delete;
  StorageRegistry& operator=(const StorageRegistry&) = delete;

  // The context for `folder` (empty: storage in memory only), made on first use; the caller
  // holds one use until Release. The returned pointer stays valid while the use is held.
  WebKitWebContext* Acquire(const std::string& folder);
  void Release(const std::string& folder);

  // Deletes `folder` with everything in it once no browser uses it: at once when none does now,
  // else after its last browser closed. A browser made for the folder before then cancels it.
  void DeleteWhenUnused(const std::string& folder);

  // The live context of `folder`, or null.
  WebKitWebContext* Find(const std::string& folder) const;
  int UseCount(const std::string& folder) const;

  // Called for every context made, before its first web process starts.
  using ContextSetup = void (*)(WebKitWebContext* context, const std::string& folder);
  void SetContextSetup(ContextSetup setup) { setup_ = setup; }

  // Calls `visit` with every live context.
  template <typename Visit>
  void ForEachContext(Visit visit) const {
    for (const auto& [key, entry] : entries_)
      visit(entry.context);
  }

  // Drops every context (at shut-down).
  void Clear();

 private:
  struct Entry {
    WebKitWebContext* context = nullptr;  // counted reference
    int uses = 0;
    bool delete_when_unused = false;
    bool deleting = false;  // WebKit is deleting the folder's data; the context waits for it
  };
  void StartDeleting(const std::string& key, Entry& entry);
  void FinishDeleting(const std::string& key);
  std::map<std::string, Entry> entries_;
  ContextSetup setup_ = nullptr;
};

// The folder name as the registry keys it: absolute, no trailing "/", "." and ".." resolved,
// repeated "/" folded; unchanged when empty.
std::string NormalizeFolder(const std::string& folder);

}  // namespace kelvo::engine
