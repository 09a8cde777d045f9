// The running executable's own path, as the client asks for it to find files installed beside it
// (the CA bundle, the plug-in folder).
#pragma once

#include "platform/win/win_types.h"

// Copies the full path of the running executable into `filename` (nSize bytes, terminator
// included) and answers the number of characters copied, without the terminator. The client is a
// single executable, so every module handle (nullptr included) names it. When the path does not
// fit it is cut to nSize - 1 characters and the answer is nSize. Answers 0 when the path cannot be
// read or the buffer is null or empty. Any thread.
DWORD GetModuleFileNameA(HMODULE module, char* filename, DWORD nSize);
