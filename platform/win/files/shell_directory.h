// Folder creation as the shell offers it: PathIsDirectoryA and SHCreateDirectoryExA. Thread-safe.
#pragma once

#include "platform/win/win_types.h"

inline constexpr DWORD ERROR_FILE_EXISTS = 80;
inline constexpr DWORD ERROR_BAD_PATHNAME = 161;

// True when `path` names a folder (following links, as the shell does).
BOOL PathIsDirectoryA(const char* path);

// Creates `path` and its missing parents. Folders are created private to the user (0700), whatever
// `security` says (it is accepted for the interface and ignored); when root works for a desktop
// user, each folder created is given to that user. Returns ERROR_SUCCESS when the folder was
// created, ERROR_ALREADY_EXISTS when it existed, ERROR_FILE_EXISTS when a non-folder is in the way,
// ERROR_BAD_PATHNAME for an empty or relative path, ERROR_ACCESS_DENIED or ERROR_PATH_NOT_FOUND
// otherwise.
int SHCreateDirectoryExA(HWND hwnd, const char* path, const void* security);
