// Sleeping tabs wake one at a time: the next when the one before has loaded, a tab that cannot
// wake takes no turn, and a wake whose end is never reported holds the rest only for a while.
#include "src/browser/tab_wake_queue.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace {

TabWakeQueue::Clock::time_point g_now{};
TabWakeQueue::Clock::time_point Now() {
  return g_now;
}

TEST(TabWakeQueueTest, TabsWakeOneAtATimeInTheOrderAskedFor) {
  std::vector<int> woken;
  std::vector<int> gone = {5};  // a tab that closed after it asked
  TabWakeQueue queue([&](int id) {
    if (std::find(gone.begin(), gone.end(), id) != gone.end())
      return false;
    woken.push_back(id);
    return true;
  });
  queue.SetClockForTesting(&Now);
  queue.Request(3);
  queue.Request(5);
  queue.Request(4);
  queue.Request(3);  // waking already
  queue.Request(4);  // queued already
  queue.Request(0);  // no tab
  EXPECT_EQ(woken, std::vector<int>{3});
  EXPECT_EQ(queue.QueuedCount(), 2U);
  queue.OnWoken();
  EXPECT_EQ(woken, (std::vector<int>{3, 4})) << "the closed tab took a turn";
  queue.OnWoken();
  EXPECT_FALSE(queue.IsWaking());
  queue.OnWoken();  // a late report wakes nothing
  EXPECT_EQ(woken, (std::vector<int>{3, 4}));
  queue.Request(3);  // asleep again, and asked for again
  EXPECT_EQ(woken, (std::vector<int>{3, 4, 3}));
}

TEST(TabWakeQueueTest, AWakeNeverReportedHoldsTheRestOnlyForAWhile) {
  std::vector<int> woken;
  TabWakeQueue queue([&](int id) {
    woken.push_back(id);
    return true;
  });
  queue.SetClockForTesting(&Now);
  queue.Request(1);
  g_now += TabWakeQueue::kStallTime - std::chrono::seconds(1);
  queue.Request(2);
  EXPECT_EQ(woken, std::vector<int>{1});
  g_now += std::chrono::seconds(1);
  queue.Request(3);
  EXPECT_EQ(woken, (std::vector<int>{1, 2}));
}

}  // namespace
