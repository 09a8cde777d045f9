// A program the test starts and owns: its process id, its exit code once it ended, and a kill when
// the test is done with it (the destructor), so that no test leaves a client or a window manager
// running behind it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::test {

class ChildProcess {
 public:
  ChildProcess() = default;
  // Starts `argv` (argv[0] is the program's path; a bare name is looked up in PATH of `env`'s
  // caller) with exactly `env`, its output appended to `log_file` when one is named.
  static ChildProcess Spawn(const std::vector<std::string>& argv,
                            const std::vector<std::string>& env,
                            const std::string& log_file = {});

  ~ChildProcess() { Kill(); }
  ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Started and not yet seen to end.
  bool running() const { return pid_ > 0; }

  // The exit code once it ended by itself within `limit`; nullopt when it still runs or was
  // killed by a signal.
  std::optional<int> WaitForExit(std::chrono::milliseconds limit);
  // SIGKILL and reap; nothing when it already ended.
  void Kill();

 private:
  pid_t pid_ = -1;
};

// The environment of this process as NAME=value lines.
std::vector<std::string> CurrentEnvironment();

// The live children of `parent` whose command name starts with `name`.
std::vector<pid_t> ChildrenNamed(pid_t parent, const std::string& name);
// The same at any depth below `ancestor`: WebKit's sandbox puts launchers between the client and
// its web processes.
std::vector<pid_t> DescendantsNamed(pid_t ancestor, const std::string& name);

// Polls `done` every 100 ms until it holds (true) or `limit` passed (false).
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

}  // namespace kelvo::test
