// XDG autostart entries (~/.config/autostart/NAME.desktop), the Linux form of the per-user Run
// values. A Run value is a command line; its entry's Exec line runs the same program with the same
// arguments, quoted per the Desktop Entry rules so that no path (spaces, quotes, '%', '$', a
// backslash, a newline) changes meaning.
#pragma once

// Internal to platform/win: only its own libraries (and its white-box tests) define this.
#ifndef KELVO_WIN_INTERNAL
#error "internal header of platform/win; include the concern's public header instead"
#endif

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/win_types.h"

namespace kelvo::win {

// <config>/autostart of the user the process works for; empty when no home is known.
std::string AutostartFolder();

// A Run value split into program and arguments: a value that starts with '"' names the program
// up to the closing quote and its arguments after it (split at blanks); any other value is one
// program path, spaces included, as Windows runs an unquoted Run value that names an existing file.
std::vector<std::string> SplitRunCommand(std::string_view command_line);

// The Exec value (before the string escapes of the file format) for these arguments.
std::string BuildExecLine(const std::vector<std::string>& argv);
// The inverse of BuildExecLine; nullopt for a line it cannot read.
std::optional<std::vector<std::string>> ParseExecLine(std::string_view exec);

// Writes, reads and removes the entry of a value. Results are Windows result codes; a name that
// cannot be a file name ('/', a leading '.', empty) is ERROR_INVALID_PARAMETER.
DWORD WriteAutostartEntry(const std::string& folder,
                          std::string_view name,
                          std::string_view command_line);
// The command line of an entry; nullopt when there is none or the desktop hid it.
std::optional<std::string> ReadAutostartEntry(const std::string& folder, std::string_view name);
DWORD RemoveAutostartEntry(const std::string& folder, std::string_view name);

}  // namespace kelvo::win
