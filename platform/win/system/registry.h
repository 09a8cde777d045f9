// The registry subset the client uses: open or create a key, set, query and delete a value, close.
// Results are Windows result codes (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED,
// ERROR_MORE_DATA, ...). Narrow strings are UTF-8 (the narrow code page of this platform); wide
// strings are UTF-16. Key and value names compare without regard to ASCII letter case.
//
// Where values live:
// - HKEY_CURRENT_USER\SOFTWARE\Microsoft\Windows\CurrentVersion\Run: each value is an XDG autostart
//   entry, <config>/autostart/<value name>.desktop, whose Exec line runs the value's command line.
//   <config> is $XDG_CONFIG_HOME or ~/.config of the user the process works for.
// - HKEY_LOCAL_MACHINE\SOFTWARE\[WOW6432Node\]Microsoft\Windows\CurrentVersion\Uninstall\<name>:
//   read-only; the values of group <name> in the install record that `cmake --install` writes
//   (<prefix>/share/kelvo/install-record.ini, <prefix> being the folder above the executable's).
// - every other key: a private file-backed store, <config>/kelvo/registry.json (0600).
//
// Thread-safe. Handles must be closed with RegCloseKey.
#pragma once

#include "platform/win/system/last_error.h"
#include "platform/win/system/named_mutex.h"
#include "platform/win/win_types.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using LSTATUS = LONG;
using REGSAM = DWORD;

inline HKEY const HKEY_CLASSES_ROOT =
    reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000000U));
inline HKEY const HKEY_CURRENT_USER =
    reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001U));
inline HKEY const HKEY_LOCAL_MACHINE =
    reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002U));
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000003U));

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

LSTATUS RegOpenKeyExA(HKEY key, const char* sub_key, DWORD options, REGSAM access, PHKEY result);
LSTATUS RegOpenKeyExW(HKEY key, const WCHAR* sub_key, DWORD options, REGSAM access, PHKEY result);
LSTATUS RegCreateKeyExA(HKEY key,
                        const char* sub_key,
                        DWORD reserved,
                        char* class_name,
                        DWORD options,
                        REGSAM access,
                        LPSECURITY_ATTRIBUTES attributes,
                        PHKEY result,
                        DWORD* disposition);
LSTATUS RegCreateKeyExW(HKEY key,
                        const WCHAR* sub_key,
                        DWORD reserved,
                        WCHAR* class_name,
                        DWORD options,
                        REGSAM access,
                        LPSECURITY_ATTRIBUTES attributes,
                        PHKEY result,
                        DWORD* disposition);
// String values (REG_SZ, REG_EXPAND_SZ) end at the first NUL within `size` bytes.
LSTATUS RegSetValueExA(HKEY key,
                       const char* value_name,
                       DWORD reserved,
                       DWORD type,
                       const BYTE* data,
                       DWORD size);
LSTATUS RegSetValueExW(HKEY key,
                       const WCHAR* value_name,
                       DWORD reserved,
                       DWORD type,
                       const BYTE* data,
                       DWORD size);
// `size` holds the buffer's size in bytes and receives the value's size (a string's terminator
// included). A null `data` asks for the size only; a buffer too small gives ERROR_MORE_DATA.
LSTATUS RegQueryValueExA(HKEY key,
                         const char* value_name,
                         DWORD* reserved,
                         DWORD* type,
                         BYTE* data,
                         DWORD* size);
LSTATUS RegQueryValueExW(HKEY key,
                         const WCHAR* value_name,
                         DWORD* reserved,
                         DWORD* type,
                         BYTE* data,
                         DWORD* size);
LSTATUS RegDeleteValueA(HKEY key, const char* value_name);
LSTATUS RegDeleteValueW(HKEY key, const WCHAR* value_name);
LSTATUS RegCloseKey(HKEY key);
