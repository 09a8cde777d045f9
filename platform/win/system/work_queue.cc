/*
 * Runs queued jobs one at a time, in order, on a single background thread that starts with the
 * first job. Finishing lets that thread drain the queue before it ends; jobs handed in afterwards
 * run directly on the caller's thread.
 */
#include "platform/win/system/work_queue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace kelvo::win {

namespace {

class WorkQueue {
 public:
  static WorkQueue& Get() {
    static WorkQueue queue;
    return queue;
  }

  void Queue(std::function<void()> job) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (!finished_) {
        jobs_.push_back(std::move(job));
        if (!thread_.joinable())
          thread_ = std::thread([this] { Run(); });
        wake_.notify_one();
        return;
      }
    }
    // Runs outside the lock, so the job may itself queue work without deadlocking.
    job();
  }

  void Finish() {
    std::thread thread;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      finished_ = true;
      wake_.notify_one();
      // Moving the thread out under the lock leaves later calls, the destructor's included,
      // nothing to join. The join waits until the lock is released, since Run needs it to drain
      // the queue.
      thread = std::move(thread_);
    }
    if (thread.joinable())
      thread.join();
  }

  ~WorkQueue() { Finish(); }
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;

 private:
  WorkQueue() = default;

  void Run() {
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
      wake_.wait(hold, [this] { return finished_ || !jobs_.empty(); });
      if (jobs_.empty())
        return;  // finished, and nothing is left
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      // Other threads can queue work while the job runs.
      hold.unlock();
      job();
      job = nullptr;  // what it holds goes before the next job starts
      hold.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool finished_ = false;
  std::thread thread_;
};

}  // namespace

void QueueWork(std::function<void()> job) {
  WorkQueue::Get().Queue(std::move(job));
}

void FinishQueuedWork() {
  WorkQueue::Get().Finish();
}

}  // namespace kelvo::win
