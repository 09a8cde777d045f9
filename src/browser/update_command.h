// The page command "update": download an installer named by a page, and start it only when it
// carries a valid signature of the update publisher.
//
// The address's last path part becomes the file name in the application-data folder; it must be
// one plain file name, so no address can make the download land anywhere else. The transfer runs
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

// The last part of `url` after its last "/", "\" or ":" (as the shell's PathFindFileName finds
// it), when that is one plain file name: not empty, not "." or "..", no control character, at
// most 255 bytes. Otherwise nothing.
std::optional<std::string> InstallerFileName(std::string_view url);
// "<folder>/<file name>" when the name is plain and the path fits kPathBufferSize.
std::optional<std::string> InstallerPath(const std::string& folder, std::string_view url);

// Starts the file with "/S /U" when it is trusted, verifying and starting one sealed copy of its
// bytes (so the file can't be swapped in between). True when it was started.
bool StartInstaller(const std::string& path);

// How an update ends its transfer; replaced by tests.
struct UpdateHooks {
  // Runs on the window thread once the transfer ended; true when the installer was started.
  std::function<bool(const std::string& path)> start = &StartInstaller;
  // The folder the installer goes to (the application-data folder).
  std::function<std::string()> folder;
};

// Starts an update from `url` for the main window `main_window` (its tray icon shows the progress
// and it is closed once the installer started). False, and nothing downloaded, when an update is
// already under way, no main window exists, or the address names no plain file. Window thread.
bool StartUpdate(const std::string& url, HWND main_window, UpdateHooks hooks = {});

// True while an update's transfer or its end is pending (tests).
bool UpdateRunning();

// Stops a transfer under way and waits for its thread (at the end of the process, and tests).
void CancelUpdate();

}  // namespace kelvo::update
