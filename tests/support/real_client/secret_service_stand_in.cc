#include "tests/support/real_client/secret_service_stand_in.h"

#include <gio/gio.h>

#include <cstdlib>

namespace kelvo::test {

namespace {

constexpr unsigned kDoNotQueue = 4;
constexpr unsigned kPrimaryOwner = 1;

}  // namespace

SecretServiceStandIn::SecretServiceStandIn() {
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr)
    return;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (address == nullptr)
    return;
  // A connection of its own: the bus's reply to any call for the name comes from GDBus's worker
  // thread ("no such object"), so no main loop has to run for it.
  connection_ = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g_free(address);
  if (connection_ == nullptr)
    return;
  GVariant* reply = g_dbus_connection_call_sync(
      connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", "org.freedesktop.secrets", kDoNotQueue),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply != nullptr) {
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    holds_name_ = result == kPrimaryOwner;
    g_variant_unref(reply);
  }
}

SecretServiceStandIn::~SecretServiceStandIn() {
  if (connection_ != nullptr) {
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }
}

}  // namespace kelvo::test
