// A tray host for the client's tray icon on the test's private session bus: a
// StatusNotifierWatcher that records the items registered with it, served by a thread of its own,
// and the clicks a tray host sends to an item.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kelvo::app_test {

class TestTrayHost {
 public:
  TestTrayHost();
  ~TestTrayHost();
  TestTrayHost(const TestTrayHost&) = delete;
  TestTrayHost& operator=(const TestTrayHost&) = delete;

  // The bus names of the items registered so far, waiting up to `limit` for the first.
  std::vector<std::string> WaitForItems(std::chrono::milliseconds limit);

  // A left click (Activate) or right click (ContextMenu) on the item at screen point x, y.
  // False when the item did not answer.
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
                         gpointer);

  std::mutex mutex_;
  std::condition_variable changed_;
  bool started_ = false;
  std::vector<std::string> items_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
};

}  // namespace kelvo::app_test
