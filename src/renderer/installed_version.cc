/*
 * Gets the installed version from the uninstall entry in the registry or from a command-line
 * switch. The registry function turns every failure into an empty string, while the switch
 * function keeps a missing switch apart from an empty value.
 */
#include "src/renderer/installed_version.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/win/system/registry.h"

namespace kelvo::page {
namespace {

// The uninstall entry that carries the installed version.
constexpr char kUninstallKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kelvo游戏大厅";

}  // namespace

std::string InstalledVersionFromRegistry() {
  std::string version;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    std::array<char, 1024> buffer{};
    DWORD size = static_cast<DWORD>(buffer.size());
    if (RegQueryValueExA(key, "DisplayVersion", nullptr, nullptr,
                         reinterpret_cast<BYTE*>(buffer.data()), &size) == ERROR_SUCCESS) {
      // A registry string may be stored with or without its terminating zero, so the text ends at
      // the first zero or after `size` bytes: the 6 bytes of "1.2.3" with its zero give 5
      // characters.
      version.assign(buffer.data(),
                     strnlen(buffer.data(), std::min<std::size_t>(size, buffer.size())));
    }
    RegCloseKey(key);
  }
  return version;
}

std::optional<std::string> InstalledVersionFromSwitch(CefCommandLine& command_line) {
  if (!command_line.HasSwitch(kInstalledVersionSwitch))
    return std::nullopt;
  return command_line.GetSwitchValue(kInstalledVersionSwitch).ToString();
}

}  // namespace kelvo::page
