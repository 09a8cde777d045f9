/*
 * Maps integer handles to the objects they own, in one process-wide table under a mutex.
 * Registering moves an object in and returns its number, lookup lends a raw pointer, and closing
 * takes the object out and destroys it.
 */
#include "platform/win/system/handle_table.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "platform/win/system/last_error.h"

namespace kelvo::win {
namespace {

struct HandleTable {
  std::mutex mutex;
  // Starts at 4 so that no handle is null, then goes 8, 12 and so on. Closing does not wind it
  // back, so an old value does not reach a newer object.
  std::uintptr_t next = 4;
  std::map<std::uintptr_t, std::unique_ptr<KernelObject>> objects;
};

HandleTable& Table() {
  static HandleTable table;
  return table;
}

}  // namespace

HANDLE RegisterKernelObject(std::unique_ptr<KernelObject> object) {
  HandleTable& table = Table();
  std::lock_guard lock(table.mutex);
  const std::uintptr_t value = table.next;
  table.next += 4;
  table.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

KernelObject* FindKernelObject(HANDLE handle) {
  HandleTable& table = Table();
  std::lock_guard lock(table.mutex);
  auto it = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
  return it == table.objects.end() ? nullptr : it->second.get();
}

}  // namespace kelvo::win

BOOL CloseHandle(HANDLE handle) {
  std::unique_ptr<kelvo::win::KernelObject> object;
  {
    kelvo::win::HandleTable& table = kelvo::win::Table();
    std::lock_guard lock(table.mutex);
    auto it = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == table.objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // Of two threads closing the same handle, only one gets this far.
    object = std::move(it->second);
    table.objects.erase(it);
  }
  // Destroyed outside the lock: releasing an object may take time (closing a file, a bus name).
  object.reset();
  return TRUE;
}
