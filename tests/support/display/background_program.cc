/*
 * Starts a child process in the constructor and ends it in the destructor, which waits until it is
 * gone.
 */
#include "tests/support/display/background_program.h"

#include <glib.h>
#include <signal.h>
#include <sys/wait.h>

namespace kelvo::test {

BackgroundProgram::BackgroundProgram(std::vector<std::string> args) {
  std::vector<gchar*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  GPid pid = 0;
  // DO_NOT_REAP_CHILD leaves the exit status for the destructor's waitpid, so the pid cannot pass
  // to another process before kill.
  const auto flags =
      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                               G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
  if (g_spawn_async(nullptr, argv.data(), nullptr, flags, nullptr, nullptr, &pid, nullptr))
    pid_ = pid;
}

BackgroundProgram::~BackgroundProgram() {
  if (pid_ <= 0)
    return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
}

}  // namespace kelvo::test
