// Reads the installed version the way the client does and prints "<open result> <query result>
// <version>", plus the result of opening the entry for writing. Copied into an installed prefix's
// bin/ folder by the registry test.
#include <cstdio>

#include "platform/win/system/registry.h"

int main() {
  const char* key_name =
      "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kelvo\xE6\xB8\xB8\xE6\x88\x8F"
      "\xE5\xA4\xA7\xE5\x8E\x85";
  HKEY key = nullptr;
  const LSTATUS open = RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_name, 0, KEY_READ, &key);
  char version[1024] = {};
  DWORD size = sizeof(version);
  const LSTATUS query = open == ERROR_SUCCESS
                            ? RegQueryValueExA(key, "DisplayVersion", nullptr, nullptr,
                                               reinterpret_cast<BYTE*>(version), &size)
                            : -1;
  if (key != nullptr)
    RegCloseKey(key);
  HKEY writable = nullptr;
  const LSTATUS write = RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_name, 0, KEY_ALL_ACCESS, &writable);
  std::printf("%d %d %d %s\n", static_cast<int>(open), static_cast<int>(query),
              static_cast<int>(write), version);
  return 0;
}
