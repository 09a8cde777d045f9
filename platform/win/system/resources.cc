/*
 * Looks up embedded data in one process-wide table, ordered by type and then name and guarded by a
 * mutex. ResourceRegistration objects fill it; the Find functions turn both arguments into Keys
 * and hand out the address of the matching Entry as the HRSRC. LoadResource and SizeofResource
 * check that address against the table before using it. The HGLOBAL is the data pointer itself, so
 * LockResource merely returns it.
 */
#include "platform/win/system/resources.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <glib.h>

#include "platform/win/system/last_error.h"
#include "platform/win/text/utf_codec.h"

namespace kelvo::win {
namespace {

// A type or a name: a number, or an upper-case text.
using Key = std::pair<unsigned, std::string>;

struct Entry {
  const unsigned char* data;
  DWORD size;
};

struct ResourceTable {
  std::mutex mutex;
  std::map<std::pair<Key, Key>, Entry> entries;
};

// Created on first use, because registrations run from static objects of other sources, whose
// construction order relative to a global table here would be undefined.
ResourceTable& Table() {
  static ResourceTable table;
  return table;
}

// Texts carry the number 0 and numbers carry an empty text. At most five digits are parsed, so
// stoul cannot overflow; a number past 0xFFFF stays a text, as "#70000" does.
Key FromText(const std::string& text) {
  if (text.size() > 1 && text[0] == '#' && text.size() <= 6 &&
      text.find_first_not_of("0123456789", 1) == std::string::npos) {
    const unsigned long number = std::stoul(text.substr(1));
    if (number <= 0xFFFF)
      return {static_cast<unsigned>(number), {}};
  }
  std::unique_ptr<gchar, decltype(&g_free)> upper(g_ascii_strup(text.c_str(), -1), &g_free);
  return {0, upper.get()};
}

std::optional<Key> KeyOf(const char* value) {
  if (IS_INTRESOURCE(value))
    return Key{static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(value)), {}};
  return FromText(value);
}

// A pointer below 0x10000 is a number and must not be dereferenced. Nullopt means text that is not
// valid UTF-16, which Find reports as ERROR_INVALID_PARAMETER.
std::optional<Key> KeyOf(const WCHAR* value) {
  if (IS_INTRESOURCE(value))
    return Key{static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(value)), {}};
  auto text = Utf16ToUtf8Strict(value);
  if (!text)
    return std::nullopt;
  return FromText(*text);
}

HRSRC Find(const std::optional<Key>& name, const std::optional<Key>& type) {
  if (!name || !type) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ResourceTable& table = Table();
  std::lock_guard lock(table.mutex);
  auto it = table.entries.find({*type, *name});
  // Map nodes do not move when others are inserted, so the entry's address can serve as a handle.
  if (it != table.entries.end())
    return reinterpret_cast<HRSRC>(&it->second);
  // The pair is absent; whether some entry has this type decides which of the two errors the
  // caller sees.
  for (const auto& [key, _] : table.entries) {
    if (key.first == *type) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
  }
  SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
  return nullptr;
}

// Entries are never removed, so a handle stays valid; a handle that is not one of ours is refused.
const Entry* EntryOf(HRSRC resource) {
  ResourceTable& table = Table();
  std::lock_guard lock(table.mutex);
  // The handle is only compared with the entries' addresses, never dereferenced, so a foreign
  // pointer yields null.
  for (const auto& [_, entry] : table.entries) {
    if (reinterpret_cast<const void*>(&entry) == resource)
      return &entry;
  }
  return nullptr;
}

}  // namespace

ResourceRegistration::ResourceRegistration(const EmbeddedResource& resource) {
  const Key type =
      resource.type_name ? FromText(resource.type_name) : Key{resource.type_number, {}};
  const Key id = resource.id_name ? FromText(resource.id_name) : Key{resource.id_number, {}};
  ResourceTable& table = Table();
  std::lock_guard lock(table.mutex);
  // Replacing assigns within the existing node, so a handle found earlier then refers to the new
  // bytes.
  table.entries.insert_or_assign(
      std::pair{type, id},
      Entry{resource.begin, static_cast<DWORD>(resource.end - resource.begin)});
}

}  // namespace kelvo::win

HRSRC FindResourceW(HMODULE /*module*/, const WCHAR* name, const WCHAR* type) {
  return kelvo::win::Find(kelvo::win::KeyOf(name), kelvo::win::KeyOf(type));
}

HRSRC FindResourceA(HMODULE /*module*/, const char* name, const char* type) {
  return kelvo::win::Find(kelvo::win::KeyOf(name), kelvo::win::KeyOf(type));
}

HRSRC FindResourceExW(HMODULE module, const WCHAR* type, const WCHAR* name, WORD /*language*/) {
  // This function takes the type before the name, FindResourceW the other way round.
  return FindResourceW(module, name, type);
}

HGLOBAL LoadResource(HMODULE /*module*/, HRSRC resource) {
  const kelvo::win::Entry* entry = kelvo::win::EntryOf(resource);
  if (entry == nullptr) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  return const_cast<unsigned char*>(entry->data);
}

void* LockResource(HGLOBAL loaded) {
  return loaded;
}

DWORD SizeofResource(HMODULE /*module*/, HRSRC resource) {
  const kelvo::win::Entry* entry = kelvo::win::EntryOf(resource);
  if (entry == nullptr) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return 0;
  }
  return entry->size;
}

BOOL FreeResource(HGLOBAL /*loaded*/) {
  return FALSE;
}
