// The skin package: the zip of layouts and images embedded in the executable as resource
// "ZIPRES" 129. Every window reads its layout and images from it.
#pragma once

namespace kelvo::app {

inline constexpr unsigned kSkinResourceId = 129;

// Hands the package to the skin library. False when the resource is missing, unreadable, empty or
// no zip the library can read: the client then cannot draw a single window.
bool LoadSkinPackage();

}  // namespace kelvo::app
