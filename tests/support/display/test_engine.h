// The real engine started once for a test program that shows client windows: a data folder of its
// own (XDG_DATA_HOME points into it), web processes in WebKit's sandbox as users run them, no
// web-process extension. Shut down and the folder removed when it goes.
#pragma once

#include <set>
#include <string>

namespace kelvo::test {

class TestEngine {
 public:
  // `prefix` names the temporary folder ("<prefix>-XXXXXX").
  explicit TestEngine(const std::string& prefix);
  ~TestEngine();
  TestEngine(const TestEngine&) = delete;
  TestEngine& operator=(const TestEngine&) = delete;

  bool started() const { return started_; }
  const std::string& root() const { return root_; }

 private:
  std::string root_;
  bool started_ = false;
};

// The web processes this program started, by pid, sandboxed or not.
std::set<int> WebProcessesOfThisProgram();

}  // namespace kelvo::test
