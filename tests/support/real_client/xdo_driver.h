// The user's hands: mouse clicks at a point of a window, key presses and typed text sent through
// xdotool (XTEST, so they reach the window that has the focus as real input would), and a
// screenshot of a window through ImageMagick's import. Each call waits for the tool, at most
// `limit`, and says whether it did its work.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace kelvo::test {

class XdoDriver {
 public:
  explicit XdoDriver(std::chrono::milliseconds limit = std::chrono::seconds(30)) : limit_(limit) {}

  // Asks the window manager to focus and raise `window`, and waits until it did.
  bool Activate(unsigned long window);
  // Moves the pointer to x, y of `window` (its top left corner is 0, 0) and clicks `button`
  // (1 left, 3 right) `count` times.
  bool Click(unsigned long window, int x, int y, int button = 1, int count = 1);
  // Moves the pointer to x, y of `window` without clicking.
  bool MoveTo(unsigned long window, int x, int y);
  // Presses and releases each key in turn, by xdotool's names ("Return", "ctrl+a", "F11").
  bool Key(const std::vector<std::string>& keys);
  // Types `text` into the window that has the focus.
  bool Type(const std::string& text);
  // Saves what `window` shows (or the whole screen for 0) as a PNG file.
  bool Screenshot(unsigned long window, const std::string& png);

  // Runs one command; true when it ended with 0 within the limit.
  bool Run(const std::vector<std::string>& argv);

 private:
  std::chrono::milliseconds limit_;
};

}  // namespace kelvo::test
