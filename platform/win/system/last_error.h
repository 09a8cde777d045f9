// The calling thread's last-error code, as the Windows API keeps it: every call that fails sets
// it, and the few calls whose success has more than one shape (CreateMutex on an existing name)
// set it on success as well. Each thread has its own value.
#pragma once

#include "platform/win/win_types.h"

inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_INVALID_DATA = 13;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD ERROR_MORE_DATA = 234;
inline constexpr DWORD ERROR_NO_ASSOCIATION = 1155;
inline constexpr DWORD ERROR_HOTKEY_ALREADY_REGISTERED = 1409;
inline constexpr DWORD ERROR_HOTKEY_NOT_REGISTERED = 1419;

DWORD GetLastError();
void SetLastError(DWORD error);
