// Named mutexes as the single-instance guard uses them: creating a name that another live handle
// (in this or another process of the same user) already holds reports ERROR_ALREADY_EXISTS.
//
// A named mutex is an exclusive flock() on a lock file in the user's runtime folder
// ($XDG_RUNTIME_DIR/kelvo-mutex, or a private folder under /tmp when there is none). The kernel
// drops the lock when the holding process ends in any way, a crash included, so a stale guard never
// keeps the client from starting. The "Global\" and "Local\" prefixes name the same per-user
// namespace. Waiting and ReleaseMutex are not offered: nothing waits on these mutexes.
#pragma once

#include "platform/win/win_types.h"

struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// Returns a handle (close it with CloseHandle) and sets the last error to ERROR_ALREADY_EXISTS
// when the name was already held, or ERROR_SUCCESS when this handle is the first. Returns null
// with the last error set when no lock file can be made (unsafe runtime folder, name too long).
// attributes and initial_owner are accepted and ignored. Thread-safe.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initial_owner, const char* name);
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initial_owner, const WCHAR* name);
