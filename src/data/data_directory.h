// The client's data folder and its key records. Used from both threads of the browser process and
// from every renderer process; nothing is cached in memory, every call goes to the disk.
#pragma once

#include <cstdint>
#include <string>

namespace kelvo {

// The roaming application-data folder ($XDG_DATA_HOME, by default ~/.local/share) as a narrow
// path; for a process running as root on behalf of a desktop user, that user's folder. Empty when
// it cannot be determined.
std::string GetAppDataPath();

// GetAppDataPath() + "/" + the data folder's name. Recomputed on every call.
std::string GetDataDirectory();

// Creates the folder and its missing parents (private to the user). True when it exists afterwards.
bool EnsureDirectory(const std::string& path);

}  // namespace kelvo
