// What the X server itself has, asked on a connection of the caller's own so that the answer is
// the server's and not the toolkit's idea of it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/win/win_types.h"

namespace kelvo::test {

// The place of the top-level X window that shows `hwnd`, on the root window: the window's own
// place, not that of a frame a window manager put around it. Nothing when the window has none.
std::optional<RECT> XServerRect(HWND hwnd);

// Whether a window manager that follows the common conventions runs on the display.
bool XServerHasWindowManager();

// The states the top-level X window of `hwnd` has as the window manager keeps them
// (_NET_WM_STATE), by their atoms' names ("_NET_WM_STATE_FULLSCREEN", ...); empty when it has none.
std::vector<std::string> XServerWindowStates(HWND hwnd);

// Saves the client area of `hwnd` as the screen shows it (whatever covers it included) as a PNG
// file at `path`, to look at after a test. False when the screen could not be read or the file
// not written.
bool SaveScreenshot(HWND hwnd, const std::string& path);

}  // namespace kelvo::test
