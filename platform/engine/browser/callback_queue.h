// The queue through which every client callback reaches the main loop: callbacks run later, on
// the thread that runs the default GLib main context, in the order they were queued, never inside
// the call that queued them. They also run inside nested loops that a callback runs (a modal
// window), still in order.
#pragma once

#include <functional>

namespace kelvo::engine {

// Thread-safe. Runs `task` on the main loop after everything queued before it.
void QueueOnMainLoop(std::function<void()> task);

// Forgets what is queued now without running it; for CefShutdown, which must not call the client
// inside its own call.
void DiscardMainLoopQueue();

}  // namespace kelvo::engine
