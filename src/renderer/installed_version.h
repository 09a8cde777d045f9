// The installed version that getVersion answers, and how it reaches the web processes.
//
// The version is read from the uninstall entry, whose place the Windows-API layer works out from
// the running program. In a web process that program is WebKit's, not the client, so the browser
// process looks the version up and hands it to every web process as a switch of the renderer
// application's command line.
#pragma once

#include <optional>
#include <string>

#include "platform/engine/cef_command_line.h"

namespace kelvo::page {

// The switch: its value is the version, empty when none is installed.
inline constexpr char kInstalledVersionSwitch[] = "kelvo-installed-version";

// The uninstall entry's DisplayVersion as this process finds it; "" when there is none.
std::string InstalledVersionFromRegistry();

// The version `command_line` carries, nothing when it carries none.
std::optional<std::string> InstalledVersionFromSwitch(CefCommandLine& command_line);

}  // namespace kelvo::page
