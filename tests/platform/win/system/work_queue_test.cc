// Work off the window thread: jobs run one at a time, in the order queued, on a thread that is not
// the caller's; the end of the process waits for what is queued, and work queued after it runs at
// once on the caller's thread, so nothing queued is ever lost.
#include "platform/win/system/work_queue.h"

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kelvo::win {
namespace {

using namespace std::chrono_literals;

TEST(WorkQueueTest, JobsRunInOrderOffTheCallerAndTheEndWaitsForThem) {
  const std::thread::id caller = std::this_thread::get_id();
  std::mutex mutex;
  std::vector<int> order;
  std::atomic<bool> off_caller{true};
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // The first job waits: the caller goes on meanwhile, and later jobs wait behind it.
  QueueWork([&, released] {
    released.wait();
    std::lock_guard<std::mutex> hold(mutex);
    order.push_back(0);
  });
  for (int i = 1; i <= 3; ++i) {
    QueueWork([&, i] {
      off_caller = off_caller && std::this_thread::get_id() != caller;
      std::lock_guard<std::mutex> hold(mutex);
      order.push_back(i);
    });
  }
  {
    std::lock_guard<std::mutex> hold(mutex);
    EXPECT_TRUE(order.empty());
  }
  auto finished = std::async(std::launch::async, [] { FinishQueuedWork(); });
  EXPECT_EQ(finished.wait_for(200ms), std::future_status::timeout) << "the end did not wait";
  release.set_value();
  ASSERT_EQ(finished.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_TRUE(off_caller);

  bool ran_here = false;
  QueueWork([&] { ran_here = std::this_thread::get_id() == caller; });
  EXPECT_TRUE(ran_here);
}

}  // namespace
}  // namespace kelvo::win
