// Whether web views draw with the GPU. WebKit's default sets up GL in every web process, which
// without a GPU (software rendering only) costs each of them tens of megabytes for nothing. So:
// on where a render node the user may open exists, off where none does, and KELVO_HW_ACCEL=0 or
// =1 decides either way. Any thread.
#pragma once

#include <string>

namespace kelvo::engine {

// `override_value`: the environment's KELVO_HW_ACCEL (null when unset); "0" and "1" decide,
// anything else is ignored. `dri_folder`: where render nodes ("renderD*") are looked for.
bool HardwareAccelerationWanted(const char* override_value,
                                const std::string& dri_folder = "/dev/dri");

// The same for this process: its environment and /dev/dri, looked at once.
bool HardwareAccelerationWanted();

}  // namespace kelvo::engine
