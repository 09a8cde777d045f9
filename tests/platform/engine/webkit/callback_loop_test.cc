// When engine callbacks run: inside nested loops that a callback runs (a modal window), in order;
// never inside a call the client made, CefShutdown included.
#include <glib.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/engine/browser/callback_queue.h"
#include "platform/engine/cef_app.h"

namespace kelvo::engine {
namespace {

// Runs the default main context until `done` or two seconds passed.
template <typename Done>
bool Iterate(Done done) {
  const gint64 deadline = g_get_monotonic_time() + 2 * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < deadline) {
    if (!g_main_context_iteration(nullptr, FALSE))
      g_usleep(1000);
  }
  return done();
}

TEST(CallbackLoopTest, CallbacksKeepFlowingInsideANestedLoopInOrder) {
  std::vector<int> order;
  QueueOnMainLoop([&] {
    order.push_back(1);
    // A modal loop of the client's: the callbacks queued after this one arrive inside it.
    Iterate([&] { return order.size() >= 3; });
    order.push_back(4);
  });
  QueueOnMainLoop([&] { order.push_back(2); });
  QueueOnMainLoop([&] { order.push_back(3); });
  ASSERT_TRUE(Iterate([&] { return order.size() >= 4; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

class CountingApp : public CefApp, public ZurErudavuProcessHandler {
 public:
  CefRefPtr<ZurErudavuProcessHandler> GetBrowserProcessHandler() override { return this; }
  void OnContextInitialized() override { ++initialized; }
  int initialized = 0;
  IMPLEMENT_REFCOUNTING(CountingApp);
};

TEST(CallbackLoopTest, ShutdownRunsNoQueuedCallback) {
  CefRefPtr<CountingApp> app = new CountingApp();
  CefSettings settings;
  ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, app.get(), nullptr));
  // OnContextInitialized is queued, not yet delivered; shutting down now must not deliver it.
  CefShutdown();
  EXPECT_EQ(app->initialized, 0);
  Iterate([] { return false; });
  EXPECT_EQ(app->initialized, 0);
}

}  // namespace
}  // namespace kelvo::engine
