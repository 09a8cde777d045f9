/*
 * Serves registry calls from three places: autostart entries, the install record and a file-backed
 * store. The narrow and wide functions bring names and text to UTF-8 and meet in OpenOrCreate,
 * SetValue, QueryValue and DeleteValue. Opening normalises the path, checks that the key is there
 * and files an OpenKey in KeyTable under a new handle. Later calls fetch a copy of that record,
 * check its rights and let KindOf choose the place again. KeyTable is shared by all threads and
 * guarded by its own mutex.
 */
#include "platform/win/system/registry.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <glib.h>

#include "platform/win/system/internal/autostart_entry.h"
#include "platform/win/system/internal/install_record.h"
#include "platform/win/system/internal/registry_store.h"
#include "platform/win/system/last_error.h"
#include "platform/win/text/utf_codec.h"

namespace {

using kelvo::win::RegistryStore;
using kelvo::win::RegistryValue;

// Lower case, because KindOf compares it with paths that JoinPath has already lowered.
constexpr char kRunKey[] = "software\\microsoft\\windows\\currentversion\\run";
// The closing backslash means that whatever follows is the entry name, and that a sibling key with
// a longer name does not match.
constexpr std::string_view kUninstallKeys[] = {
    "software\\microsoft\\windows\\currentversion\\uninstall\\",
    "software\\wow6432node\\microsoft\\windows\\currentversion\\uninstall\\"};
// Any of these bits makes an open of an install record fail. KEY_READ (0x20019) shares no bit with
// the mask; KEY_WRITE (0x20006) shares 0x0002 and 0x0004.
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK |
                                0x00010000 /* DELETE */ | 0x00040000 /* WRITE_DAC */ |
                                0x00080000 /* WRITE_OWNER */;

enum class KeyKind { kStore, kAutostart, kInstallRecord };

// What a handle stands for: a place and the rights asked for, not the key's content, so each query
// goes to the backend afresh.
struct OpenKey {
  std::string root;  // "hkey_current_user", ...
  std::string path;  // below the root, lower case, single backslashes, no outer ones
  REGSAM access = 0;
};

std::optional<std::string> RootName(HKEY key) {
  if (key == HKEY_CLASSES_ROOT)
    return "hkey_classes_root";
  if (key == HKEY_CURRENT_USER)
    return "hkey_current_user";
  if (key == HKEY_LOCAL_MACHINE)
    return "hkey_local_machine";
  if (key == HKEY_USERS)
    return "hkey_users";
  return std::nullopt;
}

// Handles are numbers looked up in a map, not pointers to follow, so an unknown one is refused
// instead of dereferenced. The first keys get 0x1000, 0x1004 and 0x1008; next_ moves on even after
// a key is closed, so a stale handle does not turn into another key.
class KeyTable {
 public:
  static KeyTable& Get() {
    static KeyTable table;
    return table;
  }

  HKEY Add(OpenKey key) {
    std::lock_guard lock(mutex_);
    const std::uintptr_t id = next_;
    next_ += 4;
    keys_.emplace(id, std::move(key));
    return reinterpret_cast<HKEY>(id);
  }

  // The open key or predefined root behind a handle.
  std::optional<OpenKey> Find(HKEY key) {
    // Predefined roots have no table entry and carry full rights, so they work without being
    // opened first.
    if (auto root = RootName(key))
      return OpenKey{*root, {}, KEY_ALL_ACCESS};
    std::lock_guard lock(mutex_);
    auto it = keys_.find(reinterpret_cast<std::uintptr_t>(key));
    if (it == keys_.end())
      return std::nullopt;
    // Returns a copy, so another thread may close the handle while this caller still works with
    // the key.
    return it->second;
  }

  bool Remove(HKEY key) {
    std::lock_guard lock(mutex_);
    // erase counts what it removed, so closing a handle twice reports false the second time.
    return keys_.erase(reinterpret_cast<std::uintptr_t>(key)) == 1;
  }

 private:
  std::mutex mutex_;
  std::uintptr_t next_ = 0x1000;
  std::map<std::uintptr_t, OpenKey> keys_;
};

// Changes ASCII letters only; the bytes of longer UTF-8 sequences stay as they are, so valid text
// stays valid.
std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = g_ascii_tolower(c);
  return out;
}

// Joins a parent path and a sub-key text into the normalised form.
std::string JoinPath(const std::string& parent, std::string_view sub_key) {
  std::string path = parent;
  std::string part;
  // Skipping empty parts drops leading, trailing and doubled backslashes: parent "software" with
  // sub-key "\Foo\\Bar\" gives "software\foo\bar". The parent is taken as already normalised.
  auto flush = [&] {
    if (part.empty())
      return;
    if (!path.empty())
      path += '\\';
    path += LowerAscii(part);
    part.clear();
  };
  for (char c : sub_key) {
    if (c == '\\') {
      flush();
    } else {
      part += c;
    }
  }
  // The last part has no backslash after it to trigger the flush.
  flush();
  return path;
}

KeyKind KindOf(const OpenKey& key, std::string* entry) {
  if (key.root == "hkey_current_user" && key.path == kRunKey)
    return KeyKind::kAutostart;
  if (key.root == "hkey_local_machine") {
    for (std::string_view prefix : kUninstallKeys) {
      if (key.path.size() > prefix.size() && key.path.compare(0, prefix.size(), prefix) == 0 &&
          key.path.find('\\', prefix.size()) == std::string::npos) {
        *entry = key.path.substr(prefix.size());
        return KeyKind::kInstallRecord;
      }
    }
  }
  return KeyKind::kStore;
}

// The key's name in the store. A bare root gets no trailing backslash, so it has one spelling
// only.
std::string FullPath(const OpenKey& key) {
  return key.path.empty() ? key.root : key.root + "\\" + key.path;
}

// The keys on the way to the two mapped ones exist as they do on every Windows system.
bool IsWellKnownAncestor(const OpenKey& key) {
  // The added backslash makes the comparison stop at whole components: "software" is on the way to
  // the run key, "soft" is not.
  const std::string full = key.path + "\\";
  auto is_prefix_of = [&](std::string_view mapped) {
    return key.path.empty() || mapped.substr(0, full.size()) == full;
  };
  if (key.root == "hkey_current_user" && is_prefix_of(kRunKey))
    return true;
  if (key.root == "hkey_local_machine") {
    for (std::string_view prefix : kUninstallKeys) {
      if (is_prefix_of(prefix) || key.path + "\\" == prefix)
        return true;
    }
  }
  // The bare roots exist in every hive, including those without a mapped key.
  return key.path.empty();
}

RegistryStore Store() {
  return RegistryStore(kelvo::win::DefaultRegistryStorePath());
}

// Shared body of the open and create calls. The new handle carries the rights asked for here, not
// those of the parent. It enters KeyTable only after every check has passed, so a failed call
// leaves no handle to close.
LSTATUS OpenOrCreate(HKEY parent,
                     const char* sub_key,
                     REGSAM access,
                     bool create,
                     PHKEY result,
                     DWORD* disposition) {
  if (result == nullptr)
    return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  // From here on, an error return leaves *result null.
  auto base = KeyTable::Get().Find(parent);
  if (!base)
    return ERROR_INVALID_HANDLE;
  if (sub_key != nullptr && !g_utf8_validate(sub_key, -1, nullptr)) {
    return ERROR_INVALID_PARAMETER;
  }
  // A null sub-key names the parent itself. The two view bits are dropped, so asking for the
  // 32-bit or the 64-bit view leads to the same key.
  OpenKey key{base->root, JoinPath(base->path, sub_key ? sub_key : ""),
              access & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY)};
  std::string entry;
  bool created = false;
  switch (KindOf(key, &entry)) {
    // This key counts as existing even with no entry in it, so a create call reports
    // REG_OPENED_EXISTING_KEY.
    case KeyKind::kAutostart:
      break;
    case KeyKind::kInstallRecord:
      // The record belongs to the installation; like the machine-wide key, it is read-only.
      if (!kelvo::win::HasInstallRecordEntry(kelvo::win::InstallRecordPath(), entry)) {
        // Creating an entry would mean writing to the record, so it is denied; a plain open just
        // finds nothing.
        return create ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
      }
      if ((key.access & kWriteRights) != 0)
        return ERROR_ACCESS_DENIED;
      break;
    case KeyKind::kStore:
      // Passes without asking the store, so these keys open even when it holds nothing for them,
      // and creating one writes nothing.
      if (IsWellKnownAncestor(key))
        break;
      if (create) {
        if (const DWORD status = Store().CreateKey(FullPath(key), &created);
            status != ERROR_SUCCESS) {
          return static_cast<LSTATUS>(status);
        }
      } else if (!Store().KeyExists(FullPath(key))) {
        return ERROR_FILE_NOT_FOUND;
      }
      break;
  }
  if (disposition != nullptr) {
    *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  }
  *result = KeyTable::Get().Add(std::move(key));
  return ERROR_SUCCESS;
}

// Strings are held as UTF-8 without a terminator; the set calls cut it off and QueryValue adds it
// back. Other types travel as raw bytes, the same for narrow and wide callers.
bool IsStringType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ;
}

// Expects string data already converted to UTF-8 by the caller. A null name means the same as an
// empty one.
LSTATUS SetValue(HKEY handle, const char* value_name, const RegistryValue& value) {
  auto key = KeyTable::Get().Find(handle);
  if (!key)
    return ERROR_INVALID_HANDLE;
  if ((key->access & KEY_SET_VALUE) == 0)
    return ERROR_ACCESS_DENIED;
  const std::string name = value_name ? value_name : "";
  if (!g_utf8_validate(name.c_str(), -1, nullptr))
    return ERROR_INVALID_PARAMETER;
  std::string entry;
  switch (KindOf(*key, &entry)) {
    case KeyKind::kAutostart:
      // An autostart entry holds a command line, so only text can be stored there.
      if (!IsStringType(value.type))
        return ERROR_INVALID_PARAMETER;
      return static_cast<LSTATUS>(
          kelvo::win::WriteAutostartEntry(kelvo::win::AutostartFolder(), name, value.data));
    case KeyKind::kInstallRecord:
      // OpenOrCreate already refuses write rights on these keys; this keeps the record read-only
      // on its own.
      return ERROR_ACCESS_DENIED;
    case KeyKind::kStore:
      break;
  }
  // Setting, reading and deleting must lower the name alike, or a value written as "Path" could
  // not be found as "PATH".
  return static_cast<LSTATUS>(Store().SetValue(FullPath(*key), LowerAscii(name), value));
}

// Expects QueryValue to have checked the rights. The autostart and install-record branches report
// REG_SZ whatever was written, so a REG_EXPAND_SZ command line set on the run key comes back as
// REG_SZ.
std::optional<RegistryValue> GetValue(const OpenKey& key, const std::string& name) {
  std::string entry;
  switch (KindOf(key, &entry)) {
    case KeyKind::kAutostart:
      if (auto command = kelvo::win::ReadAutostartEntry(kelvo::win::AutostartFolder(), name)) {
        return RegistryValue{REG_SZ, std::move(*command)};
      }
      return std::nullopt;
    case KeyKind::kInstallRecord:
      if (auto text =
              kelvo::win::ReadInstallRecordValue(kelvo::win::InstallRecordPath(), entry, name)) {
        return RegistryValue{REG_SZ, std::move(*text)};
      }
      return std::nullopt;
    case KeyKind::kStore:
      break;
  }
  return Store().GetValue(FullPath(key), LowerAscii(name));
}

// Copies `bytes` out with the size protocol of RegQueryValueEx.
LSTATUS CopyOut(const std::string& bytes, DWORD value_type, DWORD* type, BYTE* data, DWORD* size) {
  if (type != nullptr)
    *type = value_type;
  // Without a size there is no bound for a copy, so only a query for the type or for existence is
  // allowed.
  if (size == nullptr)
    return data == nullptr ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
  // The buffer size is saved before *size is overwritten with the size needed. A 6-byte value and
  // a 4-byte buffer give ERROR_MORE_DATA with *size at 6, and the caller can retry with that.
  const DWORD available = *size;
  *size = static_cast<DWORD>(bytes.size());
  if (data == nullptr)
    return ERROR_SUCCESS;
  if (available < bytes.size())
    return ERROR_MORE_DATA;
  std::memcpy(data, bytes.data(), bytes.size());
  return ERROR_SUCCESS;
}

// `wide` decides only how strings are handed out.
LSTATUS QueryValue(HKEY handle,
                   const char* value_name,
                   bool wide,
                   DWORD* type,
                   BYTE* data,
                   DWORD* size) {
  auto key = KeyTable::Get().Find(handle);
  if (!key)
    return ERROR_INVALID_HANDLE;
  if ((key->access & KEY_QUERY_VALUE) == 0)
    return ERROR_ACCESS_DENIED;
  const std::string name = value_name ? value_name : "";
  auto value = GetValue(*key, name);
  if (!value)
    return ERROR_FILE_NOT_FOUND;
  if (!IsStringType(value->type))
    return CopyOut(value->data, value->type, type, data, size);
  // The terminator is added before CopyOut so that the reported size counts it: "abc" takes 4
  // bytes here and 8 in the wide form.
  if (!wide)
    return CopyOut(std::string(value->data) + '\0', value->type, type, data, size);
  auto text = kelvo::win::Utf8ToUtf16Strict(value->data);
  // Text that fails the strict conversion is reported, not handed out altered.
  if (!text)
    return ERROR_INVALID_DATA;
  text->push_back(u'\0');
  return CopyOut(std::string(reinterpret_cast<const char*>(text->data()), text->size() * 2),
                 value->type, type, data, size);
}

// Deleting needs the same right as setting, KEY_SET_VALUE.
LSTATUS DeleteValue(HKEY handle, const char* value_name) {
  auto key = KeyTable::Get().Find(handle);
  if (!key)
    return ERROR_INVALID_HANDLE;
  if ((key->access & KEY_SET_VALUE) == 0)
    return ERROR_ACCESS_DENIED;
  const std::string name = value_name ? value_name : "";
  std::string entry;
  switch (KindOf(*key, &entry)) {
    case KeyKind::kAutostart:
      return static_cast<LSTATUS>(
          kelvo::win::RemoveAutostartEntry(kelvo::win::AutostartFolder(), name));
    case KeyKind::kInstallRecord:
      return ERROR_ACCESS_DENIED;
    case KeyKind::kStore:
      break;
  }
  return static_cast<LSTATUS>(Store().DeleteValue(FullPath(*key), LowerAscii(name)));
}

// Converts a wide name; a null name stays null.
bool WideName(const WCHAR* name, std::optional<std::string>* out) {
  // Success with *out still empty, so false means only a failed conversion, and CStr later turns
  // the empty optional back into null.
  if (name == nullptr)
    return true;
  *out = kelvo::win::Utf16ToUtf8Strict(name);
  return out->has_value();
}

// The pointer lives only as long as the optional, which callers therefore keep in a local variable
// across the call.
const char* CStr(const std::optional<std::string>& text) {
  return text ? text->c_str() : nullptr;
}

}  // namespace

LSTATUS RegOpenKeyExA(HKEY key,
                      const char* sub_key,
                      DWORD /*options*/,
                      REGSAM access,
                      PHKEY result) {
  return OpenOrCreate(key, sub_key, access, false, result, nullptr);
}

LSTATUS RegOpenKeyExW(HKEY key, const WCHAR* sub_key, DWORD options, REGSAM access, PHKEY result) {
  std::optional<std::string> name;
  if (!WideName(sub_key, &name))
    return ERROR_INVALID_PARAMETER;
  return RegOpenKeyExA(key, CStr(name), options, access, result);
}

LSTATUS RegCreateKeyExA(HKEY key,
                        const char* sub_key,
                        DWORD /*reserved*/,
                        char* /*class_name*/,
                        DWORD /*options*/,
                        REGSAM access,
                        LPSECURITY_ATTRIBUTES /*attributes*/,
                        PHKEY result,
                        DWORD* disposition) {
  return OpenOrCreate(key, sub_key, access, true, result, disposition);
}

LSTATUS RegCreateKeyExW(HKEY key,
                        const WCHAR* sub_key,
                        DWORD reserved,
                        WCHAR* /*class_name*/,
                        DWORD options,
                        REGSAM access,
                        LPSECURITY_ATTRIBUTES attributes,
                        PHKEY result,
                        DWORD* disposition) {
  std::optional<std::string> name;
  if (!WideName(sub_key, &name))
    return ERROR_INVALID_PARAMETER;
  // The class name is not converted, since the narrow function ignores it.
  return RegCreateKeyExA(key, CStr(name), reserved, nullptr, options, access, attributes, result,
                         disposition);
}

LSTATUS RegSetValueExA(HKEY key,
                       const char* value_name,
                       DWORD /*reserved*/,
                       DWORD type,
                       const BYTE* data,
                       DWORD size) {
  // Null data with size 0 stores an empty value; with any other size there is nothing to read
  // from.
  if (data == nullptr && size != 0)
    return ERROR_INVALID_PARAMETER;
  std::string bytes(reinterpret_cast<const char*>(data), data ? size : 0);
  if (IsStringType(type)) {
    // Cuts at the first NUL: the bytes "ab\0c" become "ab". std::string adds its own terminator,
    // so data sent without one is measured correctly too.
    bytes.resize(std::strlen(bytes.c_str()));
    if (!g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) {
      return ERROR_INVALID_DATA;
    }
  }
  return SetValue(key, value_name, RegistryValue{type, std::move(bytes)});
}

LSTATUS RegSetValueExW(HKEY key,
                       const WCHAR* value_name,
                       DWORD /*reserved*/,
                       DWORD type,
                       const BYTE* data,
                       DWORD size) {
  if (data == nullptr && size != 0)
    return ERROR_INVALID_PARAMETER;
  std::optional<std::string> name;
  if (!WideName(value_name, &name))
    return ERROR_INVALID_PARAMETER;
  std::string bytes(reinterpret_cast<const char*>(data), data ? size : 0);
  if (IsStringType(type)) {
    // An odd last byte is dropped: 7 bytes give 3 units. The bytes are copied into a u16string
    // because the caller's buffer need not be aligned for 16-bit reads.
    std::u16string text(bytes.size() / 2, u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * 2);
    // Measured up to the first NUL unit, as in the narrow call, before the conversion to UTF-8.
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    auto utf8 = kelvo::win::Utf16ToUtf8Strict(std::u16string_view(text));
    if (!utf8)
      return ERROR_INVALID_DATA;
    bytes = std::move(*utf8);
  }
  return SetValue(key, CStr(name), RegistryValue{type, std::move(bytes)});
}

LSTATUS RegQueryValueExA(HKEY key,
                         const char* value_name,
                         DWORD* /*reserved*/,
                         DWORD* type,
                         BYTE* data,
                         DWORD* size) {
  return QueryValue(key, value_name, false, type, data, size);
}

LSTATUS RegQueryValueExW(HKEY key,
                         const WCHAR* value_name,
                         DWORD* /*reserved*/,
                         DWORD* type,
                         BYTE* data,
                         DWORD* size) {
  std::optional<std::string> name;
  if (!WideName(value_name, &name))
    return ERROR_INVALID_PARAMETER;
  return QueryValue(key, CStr(name), true, type, data, size);
}

LSTATUS RegDeleteValueA(HKEY key, const char* value_name) {
  return DeleteValue(key, value_name);
}

LSTATUS RegDeleteValueW(HKEY key, const WCHAR* value_name) {
  std::optional<std::string> name;
  if (!WideName(value_name, &name))
    return ERROR_INVALID_PARAMETER;
  return DeleteValue(key, CStr(name));
}

LSTATUS RegCloseKey(HKEY key) {
  // Roots are not in the table, so Remove would call them invalid; closing one succeeds and
  // changes nothing.
  if (RootName(key))
    return ERROR_SUCCESS;
  return KeyTable::Get().Remove(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
