// Kernel objects behind HANDLE values. A service that hands out a HANDLE (a named mutex, ...)
// derives its object from KernelObject and registers it; CloseHandle destroys the object, which
// releases whatever it holds. Handles are small non-zero integers (multiples of 4, as on Windows),
// never addresses, so a stale or forged handle is answered with ERROR_INVALID_HANDLE, not a crash.
// Every function here is thread-safe.
#pragma once

#include <memory>

#include "platform/win/win_types.h"

namespace kelvo::win {

class KernelObject {
 public:
  KernelObject() = default;
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;
  virtual ~KernelObject() = default;
};

// Takes ownership of the object and returns its new handle (never null).
HANDLE RegisterKernelObject(std::unique_ptr<KernelObject> object);

// The object behind a handle, or null when the handle is not open. The pointer stays valid only
// while the handle is open; callers must not close it concurrently.
KernelObject* FindKernelObject(HANDLE handle);

}  // namespace kelvo::win

// Closes a handle from RegisterKernelObject. FALSE with ERROR_INVALID_HANDLE for anything else.
BOOL CloseHandle(HANDLE handle);
