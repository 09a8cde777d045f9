#include "platform/engine/browser/callback_queue.h"

#include <glib.h>

#include <deque>
#include <mutex>

namespace kelvo::engine {
namespace {

// One FIFO drained by one idle source: separate idle sources per task would also run in order
// today, but only by an accident of GLib's source list.
struct Queue {
  std::mutex mutex;
  std::deque<std::function<void()>> tasks;
  bool scheduled = false;
};

Queue& TheQueue() {
  static Queue queue;  // process-wide, like the main loop it feeds
  return queue;
}

bool RunOne() {
  Queue& q = TheQueue();
  std::function<void()> task;
  {
    std::lock_guard lock(q.mutex);
    if (q.tasks.empty()) {
      q.scheduled = false;
      return false;
    }
    task = std::move(q.tasks.front());
    q.tasks.pop_front();
  }
  task();
  return true;
}

gboolean Drain(gpointer) {
  // A bounded batch per dispatch keeps input and drawing responsive under a flood of callbacks.
  for (int i = 0; i < 64; ++i) {
    if (!RunOne())
      return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

void QueueOnMainLoop(std::function<void()> task) {
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  q.tasks.push_back(std::move(task));
  if (!q.scheduled) {
    q.scheduled = true;
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    // A callback may run a nested loop (a modal window): the callbacks queued after it must keep
    // flowing there, in order, as window messages do.
    g_source_set_can_recurse(source, TRUE);
    g_source_set_callback(source, Drain, nullptr, nullptr);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
  }
}

void DiscardMainLoopQueue() {
  std::deque<std::function<void()>> dropped;
  {
    Queue& q = TheQueue();
    std::lock_guard lock(q.mutex);
    dropped.swap(q.tasks);
  }
  // The tasks' references go here, outside the lock: releasing one may queue nothing, but may
  // well end a client object.
}

}  // namespace kelvo::engine
