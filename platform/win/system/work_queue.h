// Work that must not run on a window thread, in the manner of the system thread pool's
// QueueUserWorkItem: a job that may wait for long (the desktop's keyring asking the user for a
// password) runs on a thread of its own while windows keep painting and input keeps flowing. Jobs
// run one at a time in the order they were queued, so two changes the user makes land in that
// order. A job that must tell a window posts it a message (PostMessageW is thread-safe).
#pragma once

#include <functional>

namespace kelvo::win {

// Queues `job`. After FinishQueuedWork it runs on the caller's thread at once instead.
void QueueWork(std::function<void()> job);

// Waits until every queued job has run and stops the thread; for the end of the process, after
// anything a job may be waiting for has been told to give up. Any thread but a job's own.
void FinishQueuedWork();

}  // namespace kelvo::win
