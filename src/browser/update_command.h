// The page command "update": download an installer named by a page, and start it only when it
// carries a valid signature of the update publisher.
//
// Only an https address is fetched (its redirects too). The last part of the address's path (never
// of its query) becomes the file name in the client's own update folder, private to the user; it
// must be one plain file name, so no address can make the download land anywhere else. The body
// arrives under a temporary name of the job's own and takes the installer's name only once it is
// complete: no file the client did not make is ever replaced or removed. The transfer runs
// on a thread of its own (the window thread also runs every window and page here, and a transfer
// held on it would freeze them all); its progress shows in the main window's tray tooltip.
// Redirects are followed over https only. When the transfer has ended, on the window thread, the
// file is verified and started with "/S /U" in one step and the main window is closed, which ends
// the client. A file that is missing, unsigned, altered or signed by anyone else is left where it
// is and the client keeps running.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win/win_types.h"

namespace kelvo::update {

// The paths a name must fit in, terminator included.
inline constexpr std::size_t kPathBufferSize = 1024;

// The last part of `url`, without its query and fragment, after its last "/", "\" or ":" (as the
// shell's PathFindFileName finds it), when that is one plain file name: not empty, not "." or "..",
// no control character, at most 255 bytes. Otherwise nothing.
std::optional<std::string> InstallerFileName(std::string_view url);
// "<folder>/<file name>" when the name is plain and the path fits kPathBufferSize.
std::optional<std::string> InstallerPath(const std::string& folder, std::string_view url);

// Starts the file with "/S /U" when it is trusted, verifying and starting one sealed copy of its
// bytes (so the file can't be swapped in between). True when it was started.
bool StartInstaller(const std::string& path);

// The folder updates are downloaded to: "update" in the client's data folder. Empty when the data
// folder is unknown.
std::string UpdateFolder();

// How an update ends its transfer; replaced by tests.
struct UpdateHooks {
  // Runs on the window thread once the transfer ended; true when the installer was started.
  std::function<bool(const std::string& path)> start = &StartInstaller;
  // The folder the installer goes to (UpdateFolder()); made when missing.
  std::function<std::string()> folder;
};

// Starts an update from `url` for the main window `main_window` (its tray icon shows the progress
// and it is closed once the installer started). False, and nothing downloaded, when an update is
// already under way, no main window exists, the address is not https or names no plain file, or
// the folder cannot be made. Window thread.
bool StartUpdate(const std::string& url, HWND main_window, UpdateHooks hooks = {});

// True while an update's transfer or its end is pending (tests).
bool UpdateRunning();

// Stops a transfer under way and waits for its thread (at the end of the process, and tests).
void CancelUpdate();

}  // namespace kelvo::update
