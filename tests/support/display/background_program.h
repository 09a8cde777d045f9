// A program that runs beside a test on its display (a window manager, say) and is ended, by its
// own pid, when the object goes.
#pragma once

#include <string>
#include <vector>

namespace kelvo::test {

class BackgroundProgram {
 public:
  // Starts `argv` (looked up in PATH); started() tells whether that worked.
  explicit BackgroundProgram(std::vector<std::string> argv);
  ~BackgroundProgram();
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  bool started() const { return pid_ > 0; }

 private:
  int pid_ = 0;
};

}  // namespace kelvo::test
