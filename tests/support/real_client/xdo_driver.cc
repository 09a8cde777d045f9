#include "tests/support/real_client/xdo_driver.h"

#include <algorithm>

#include "tests/support/real_client/child_process.h"

namespace kelvo::test {

namespace {

std::string Id(unsigned long window) {
  return std::to_string(window);
}

}  // namespace

bool XdoDriver::Run(const std::vector<std::string>& argv) {
  ChildProcess tool = ChildProcess::Spawn(argv, CurrentEnvironment());
  return tool.WaitForExit(limit_) == std::optional<int>(0);
}

bool XdoDriver::Activate(unsigned long window) {
  return Run({"xdotool", "windowactivate", "--sync", Id(window)});
}

bool XdoDriver::MoveTo(unsigned long window, int x, int y) {
  return Run({"xdotool", "mousemove", "--sync", "--window", Id(window), std::to_string(x),
              std::to_string(y)});
}

bool XdoDriver::Click(unsigned long window, int x, int y, int button, int count) {
  return MoveTo(window, x, y) && Run({"xdotool", "click", "--repeat", std::to_string(count),
                                      "--delay", "80", std::to_string(button)});
}

bool XdoDriver::Key(const std::vector<std::string>& keys) {
  std::vector<std::string> argv{"xdotool", "key", "--clearmodifiers", "--delay", "60"};
  argv.insert(argv.end(), keys.begin(), keys.end());
  return Run(argv);
}

bool XdoDriver::Type(const std::string& text) {
  // A character without a key on the keyboard map is typed through a key that xdotool maps to it
  // for the moment; the window must see the new map before the key, so those go slower.
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
  return Run({"xdotool", "type", "--clearmodifiers", "--delay", ascii ? "40" : "200", "--", text});
}

bool XdoDriver::Screenshot(unsigned long window, const std::string& png) {
  return Run({"import", "-window", window == 0 ? std::string("root") : Id(window), png});
}

}  // namespace kelvo::test
