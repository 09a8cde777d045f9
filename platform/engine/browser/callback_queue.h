// The queue through which every client callback reaches the main loop: callbacks run later, on
// the thread that runs the default GLib main context, in the order they were queued, never inside
// the call that queued them.
#pragma once

#include <functional>

namespace kelvo::engine {

// Thread-safe. Runs `task` on the main loop after everything queued before it.
void QueueOnMainLoop(std::function<void()> task);

// Runs what is queued now (and what those tasks queue) at once; for CefShutdown.
void DrainMainLoopQueue();

}  // namespace kelvo::engine
