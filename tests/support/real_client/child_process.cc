/*
 * Wraps fork, exec and waitpid behind an owning handle, and adds helpers that look processes up by
 * name and wait on a condition. The handle's whole state is one pid: above 0 it names a child not
 * yet reaped, and -1 means there is nothing to signal or wait for. Spawn sets it, and both
 * WaitForExit and Kill clear it once the child is reaped, so a number the system may reuse is not
 * signalled later. The lookups read one process snapshot per call and return bare pids, which
 * carry no ownership.
 */
#include "tests/support/real_client/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <thread>

#include "platform/win/system/process_snapshot.h"
#include "platform/win/text/utf_codec.h"

extern char** environ;

namespace kelvo::test {

using namespace std::chrono_literals;

ChildProcess ChildProcess::Spawn(const std::vector<std::string>& argv,
                                 const std::vector<std::string>& env,
                                 const std::string& log_file) {
  // Everything the child needs is built before the fork: after it only async-signal-safe calls.
  std::vector<std::string> args = argv, vars = env;
  // execvpe takes arrays of mutable char pointers closed by a null pointer. These point into args
  // and vars, so neither vector may change between here and the exec.
  std::vector<char*> argp, envp;
  for (auto& a : args)
    argp.push_back(a.data());
  argp.push_back(nullptr);
  for (auto& e : vars)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  ChildProcess child;
  // With no program to run the handle stays at -1, as it does when fork fails; callers see both
  // through running().
  if (args.empty())
    return child;
  child.pid_ = fork();
  if (child.pid_ == 0) {
    // If the log cannot be opened, the child goes on with the output it inherited. Stdout and
    // stderr share one descriptor in append mode, so their writes do not overwrite each other.
    if (!log_file.empty()) {
      const int fd = open(log_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
      }
    }
    execvpe(argp[0], argp.data(), envp.data());
    // Reached only when the exec failed. _exit skips the exit handlers and stream buffers copied
    // from the parent, and the parent reads 127 from WaitForExit.
    _exit(127);
  }
  return child;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  // Without this check a self-assignment would kill the child it is meant to keep. For any other
  // source the old child is killed and reaped first, since its pid is about to be overwritten.
  if (this != &other) {
    Kill();
    pid_ = other.pid_;
    other.pid_ = -1;
  }
  return *this;
}

std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (pid_ > 0) {
    int status = 0;
    // The poll comes before the deadline check, so a limit of 0 still looks once and reaps a child
    // that has ended.
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      if (WIFEXITED(status))
        return WEXITSTATUS(status);
      return std::nullopt;
    }
    if (std::chrono::steady_clock::now() > deadline)
      return std::nullopt;
    std::this_thread::sleep_for(50ms);
  }
  return std::nullopt;
}

void ChildProcess::Kill() {
  // The guard matters: kill() with -1 would signal every process this user may signal.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    // Blocks until the child is gone, so no zombie stays behind.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

std::vector<std::string> CurrentEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e)
    env.emplace_back(*e);
  return env;
}

std::vector<pid_t> ChildrenNamed(pid_t parent, const std::string& name) {
  std::vector<pid_t> found;
  std::optional<ProcessSnapshot> snapshot = ProcessSnapshot::Take(TH32CS_SNAPPROCESS);
  // A failed snapshot looks the same as no match: an empty list.
  if (!snapshot)
    return found;
  for (const PROCESSENTRY32W& entry : snapshot->entries()) {
    if (entry.th32ParentProcessID == static_cast<DWORD>(parent) &&
        kelvo::win::Utf16ToUtf8Lossy(entry.szExeFile).starts_with(name)) {
      found.push_back(static_cast<pid_t>(entry.th32ProcessID));
    }
  }
  return found;
}

std::vector<pid_t> DescendantsNamed(pid_t ancestor, const std::string& name) {
  std::vector<pid_t> found;
  std::optional<ProcessSnapshot> snapshot = ProcessSnapshot::Take(TH32CS_SNAPPROCESS);
  if (!snapshot)
    return found;
  std::vector<DWORD> below = {static_cast<DWORD>(ancestor)};
  // A snapshot lists parents before or after their children: walk until nothing new is found.
  for (std::size_t known = 0; known != below.size();) {
    known = below.size();
    for (const PROCESSENTRY32W& entry : snapshot->entries()) {
      const bool child =
          std::find(below.begin(), below.end(), entry.th32ParentProcessID) != below.end();
      // Skipping pids already listed is what lets the list stop growing and the loop end.
      if (child && std::find(below.begin(), below.end(), entry.th32ProcessID) == below.end())
        below.push_back(entry.th32ProcessID);
    }
  }
  for (const PROCESSENTRY32W& entry : snapshot->entries()) {
    // The ancestor seeded the list, so it has to be left out here even if its own name matches.
    if (entry.th32ProcessID != static_cast<DWORD>(ancestor) &&
        std::find(below.begin(), below.end(), entry.th32ProcessID) != below.end() &&
        kelvo::win::Utf16ToUtf8Lossy(entry.szExeFile).starts_with(name)) {
      found.push_back(static_cast<pid_t>(entry.th32ProcessID));
    }
  }
  return found;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so it runs at least once even with a limit of 0.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

}  // namespace kelvo::test
