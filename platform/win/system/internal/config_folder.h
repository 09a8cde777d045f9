// Where the system services keep per-user files, and how they write them.
#pragma once

// Internal to platform/win: only its own libraries (and its white-box tests) define this.
#ifndef KELVO_WIN_INTERNAL
#error "internal header of platform/win; include the concern's public header instead"
#endif

#include <string>
#include <string_view>

namespace kelvo::win {

// $XDG_CONFIG_HOME (when absolute) or $HOME/.config; for the desktop user that a root process works
// for, that user's ~/.config. Empty when no home is known. Read afresh on every call.
std::string UserConfigFolder();

// Creates the folder and its missing parents (new ones with `mode`), handing new folders to the
// desktop user a root process works for. True when the folder exists afterwards.
bool MakeFolders(const std::string& path, int mode);

// Replaces the file whole: a temporary file in the same folder, written, flushed to disk and
// renamed over the target, so that readers see the old or the new content, never a part.
bool WriteFileAtomically(const std::string& path, std::string_view content, int mode);

}  // namespace kelvo::win
