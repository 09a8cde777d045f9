// SIGQUIT handed to the main loop: the handler only writes a byte to a pipe, which the loop reads.

#include <fcntl.h>
#include <glib-unix.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/win/windows/internal/session_end.h"

namespace kelvo::win {
namespace {

int g_quit_pipe[2] = {-1, -1};  // the one pipe of the process's one handler

void OnQuitSignal(int) {
  const int saved = errno;
  (void)!write(g_quit_pipe[1], "q", 1);
  errno = saved;
}

gboolean OnQuitReadable(gint fd, GIOCondition, gpointer on_quit) {
  char drain[16];
  while (read(fd, drain, sizeof drain) > 0) {
  }
  reinterpret_cast<GSourceFunc>(on_quit)(nullptr);
  return G_SOURCE_CONTINUE;
}

}  // namespace

void WatchQuitSignal(GSourceFunc on_quit) {
  if (g_quit_pipe[0] >= 0 || pipe2(g_quit_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
    return;
  g_unix_fd_add(g_quit_pipe[0], G_IO_IN, &OnQuitReadable, reinterpret_cast<gpointer>(on_quit));
  struct sigaction action {};
  action.sa_handler = &OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGQUIT, &action, nullptr);
}

}  // namespace kelvo::win
