/*
 * Pumps window messages and GLib sources by turns on the calling thread until a condition holds.
 * RunFor and RunProgram are both built on WaitFor, with a clock and a child's exit as their
 * conditions.
 */
#include "tests/support/display/main_loop.h"

#include <glib.h>

#include <chrono>
#include <memory>

#include "platform/win/windows/winuser.h"

namespace kelvo::test {

bool WaitFor(const std::function<bool()>& done, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // timeout of 0.
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // The iteration does not block, because new window messages would not wake it; the 2 ms sleep
    // keeps an idle loop from spinning.
    if (!g_main_context_iteration(nullptr, FALSE))
      g_usleep(2000);
  }
  return true;
}

void RunFor(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The extra second lets the condition end the wait before the timeout does.
  WaitFor([&] { return std::chrono::steady_clock::now() > until; }, ms + 1000);
}

bool RunProgram(std::vector<std::string> args, int timeout_ms) {
  std::vector<gchar*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  GPid pid = 0;
  if (!g_spawn_async(nullptr, argv.data(), nullptr,
                     static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                     nullptr, nullptr, &pid, nullptr)) {
    return false;
  }
  // Shared with the watch, which may outlive this call when the program hangs past the deadline.
  struct Outcome {
    bool finished = false;
    gint status = -1;
  };
  auto outcome = std::make_shared<Outcome>();
  // The watch owns its own heap-held shared_ptr, deleted by the last callback when the source
  // goes, so a late exit still writes to live memory.
  g_child_watch_add_full(
      G_PRIORITY_DEFAULT, pid,
      [](GPid child, gint status, gpointer data) {
        g_spawn_close_pid(child);
        auto* o = static_cast<std::shared_ptr<Outcome>*>(data);
        (*o)->finished = true;
        (*o)->status = status;
      },
      new std::shared_ptr<Outcome>(outcome),
      [](gpointer data) { delete static_cast<std::shared_ptr<Outcome>*>(data); });
  if (!WaitFor([&] { return outcome->finished; }, timeout_ms))
    return false;
  // True only for a normal exit with code 0; death by a signal counts as failure.
  return g_spawn_check_wait_status(outcome->status, nullptr);
}

}  // namespace kelvo::test
