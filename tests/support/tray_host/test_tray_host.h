// A tray host on the test's private session bus: a StatusNotifierWatcher that records the items
// registered with it, served by a thread of its own (a tray icon waits for the watcher's answer on
// its own main thread), and the clicks a tray host sends to an item.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kelvo::test {

class TestTrayHost {
 public:
  // `host_registered` is what the watcher answers for IsStatusNotifierHostRegistered: false plays a
  // desktop where a watcher runs but no tray shows the items.
  explicit TestTrayHost(bool host_registered = true);
  ~TestTrayHost();
  TestTrayHost(const TestTrayHost&) = delete;
  TestTrayHost& operator=(const TestTrayHost&) = delete;

  // The bus names of the items registered so far.
  std::vector<std::string> Registered();

  // The bus names of the items registered so far, waiting up to `limit` for the first.
  std::vector<std::string> WaitForItems(std::chrono::milliseconds limit);

  // A left click (Activate) or right click (ContextMenu) on the item at screen point x, y, waiting
  // for the answer (the item must be served by another thread or process). False when the item
  // did not answer.
  static bool Click(const std::string& bus_name, const char* method, int x, int y);

 private:
  void Run();
  static void OnCall(GDBusConnection*,
                     const gchar*,
                     const gchar*,
                     const gchar*,
                     const gchar*,
                     GVariant* parameters,
                     GDBusMethodInvocation* invocation,
                     gpointer self);
  static GVariant* OnGet(GDBusConnection*,
                         const gchar*,
                         const gchar*,
                         const gchar*,
                         const gchar*,
                         GError**,
                         gpointer self);

  const bool host_registered_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool started_ = false;
  std::vector<std::string> items_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
};

}  // namespace kelvo::test

// The name the whole-client tests know it by.
namespace kelvo::app_test {
using kelvo::test::TestTrayHost;
}  // namespace kelvo::app_test
