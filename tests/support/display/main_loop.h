// Driving the main loop from a test that shows real windows and pages: the window messages the
// engine's callbacks posted are handled as the client's loop would handle them, and GLib's sources
// (GTK, WebKit, child watches) run in between.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kelvo::test {

// Runs the loop until `done` holds or `timeout_ms` passed; answers `done()`.
bool WaitFor(const std::function<bool()>& done, int timeout_ms = 20000);
// Runs the loop for `ms`, to show that something does NOT happen.
void RunFor(int ms);
// Starts `argv` (looked up in PATH) and runs the loop until it ended, so that the program's effects
// on the display (a pointer, a key, a window manager's answer) are served meanwhile; true when it
// ended with status 0 within `timeout_ms`.
bool RunProgram(std::vector<std::string> argv, int timeout_ms = 15000);

}  // namespace kelvo::test
