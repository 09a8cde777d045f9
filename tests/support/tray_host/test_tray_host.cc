/*
 * Plays the tray's side of the StatusNotifier protocol on the session bus, from a thread with its
 * own GLib main context. Run() connects, exports the watcher object and asks for its name, then
 * sets started_ to release the waiting constructor and serves calls until the destructor stops the
 * loop. Registrations arrive on that thread while tests read on theirs, so items_ is guarded by
 * mutex_ and each addition is announced through changed_. Click() works apart from all this,
 * calling an item's method over the process's shared bus connection.
 */
#include "tests/support/tray_host/test_tray_host.h"

namespace kelvo::test {
namespace {

constexpr char kWatcherXml[] = R"xml(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  </interface>
</node>)xml";

}  // namespace

// The thread starts while the initialiser list is still being worked through, so the members that
// Run() uses have to be declared ahead of thread_.
TestTrayHost::TestTrayHost(bool host_registered)
    : host_registered_(host_registered), thread_([this] { Run(); }) {
  std::unique_lock lock(mutex_);
  // Once this returns, context_ and loop_ are set, which the destructor relies on. The condition
  // also covers a notification sent before the wait began.
  changed_.wait(lock, [this] { return started_; });
}

TestTrayHost::~TestTrayHost() {
  // The quit is queued in the thread's context, so it runs inside the loop. Called directly, it
  // could come between started_ and g_main_loop_run() and be lost, leaving the join waiting.
  g_main_context_invoke(
      context_,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_);
  thread_.join();
}

std::vector<std::string> TestTrayHost::Registered() {
  std::lock_guard lock(mutex_);
  return items_;
}

std::vector<std::string> TestTrayHost::WaitForItems(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // Returns at once when an item registered earlier; after a timeout the list handed back is
  // empty.
  changed_.wait_for(lock, limit, [this] { return !items_.empty(); });
  return items_;
}

void TestTrayHost::Run() {
  context_ = g_main_context_new();
  // GDBus delivers an object's calls to the context that is the thread's default at registration,
  // so this has to come before the object is registered.
  g_main_context_push_thread_default(context_);
  loop_ = g_main_loop_new(context_, FALSE);
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g_free(address);
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
  static const GDBusInterfaceVTable kVTable = {
      &TestTrayHost::OnCall, &TestTrayHost::OnGet, nullptr, {}};
  guint id = 0;
  if (connection != nullptr) {
    // The object is exported before the name is requested, so an item that calls as soon as the
    // name appears finds it there.
    id = g_dbus_connection_register_object(connection, "/StatusNotifierWatcher",
                                           node->interfaces[0], &kVTable, this, nullptr, nullptr);
    // The flag 4 is the one named kDoNotQueue in secret_service_stand_in.cc: if the name is taken,
    // the request does not wait in line for it.
    GVariant* owned = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4U), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (owned != nullptr)
      g_variant_unref(owned);
  }
  {
    std::lock_guard lock(mutex_);
    // Set with or without a connection, so a missing bus does not leave the constructor waiting.
    started_ = true;
  }
  changed_.notify_all();
  g_main_loop_run(loop_);
  if (connection != nullptr) {
    g_dbus_connection_unregister_object(connection, id);
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
  }
  g_dbus_node_info_unref(node);
  g_main_loop_unref(loop_);
  // The context must be popped on the thread that pushed it, which is why the cleanup is done here
  // and not in the destructor.
  g_main_context_pop_thread_default(context_);
  g_main_context_unref(context_);
}

void TestTrayHost::OnCall(GDBusConnection*,
                          const gchar*,
                          const gchar*,
                          const gchar*,
                          const gchar*,
                          GVariant* parameters,
                          GDBusMethodInvocation* invocation,
                          gpointer self) {
  auto* host = static_cast<TestTrayHost*>(self);
  const gchar* service = nullptr;
  // The "&s" format lends a pointer into the parameters: nothing is to be freed, and the text is
  // copied into items_ while they are still alive. Items keep their order of arrival, and one that
  // registers twice is listed twice.
  g_variant_get(parameters, "(&s)", &service);
  {
    std::lock_guard lock(host->mutex_);
    host->items_.emplace_back(service != nullptr ? service : "");
  }
  host->changed_.notify_all();
  // A null value stands for an empty reply, which fits a method without output arguments; the
  // caller still gets its answer.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* TestTrayHost::OnGet(GDBusConnection*,
                              const gchar*,
                              const gchar*,
                              const gchar*,
                              const gchar*,
                              GError**,
                              gpointer self) {
  // The property's name is not looked at because the XML declares just one. Passing false to the
  // constructor shows clients a watcher that has no tray host.
  return g_variant_new_boolean(static_cast<TestTrayHost*>(self)->host_registered_);
}

bool TestTrayHost::Click(const std::string& bus_name, const char* method, int x, int y) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr)
    return false;
  // The item must be exported at /StatusNotifierItem and take two integers. An error reply, or
  // none within 5000 ms, gives null and so false.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, bus_name.c_str(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", method,
      g_variant_new("(ii)", x, y), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  g_object_unref(bus);
  if (reply == nullptr)
    return false;
  g_variant_unref(reply);
  return true;
}

}  // namespace kelvo::test
