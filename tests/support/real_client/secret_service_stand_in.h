// Holds the Secret Service's bus name on the test's private session bus and answers nothing, so
// that the client finds no keyring and keeps its key in its key file. Without it the bus would
// start gnome-keyring on the client's first stored password, which asks for a new keyring's
// password in a window of its own and blocks the client. The bus itself stays: the tray icon
// needs it.
#pragma once

typedef struct _GDBusConnection GDBusConnection;

namespace kelvo::test {

class SecretServiceStandIn {
 public:
  // Nothing when there is no session bus or another program holds the name already.
  SecretServiceStandIn();
  ~SecretServiceStandIn();
  SecretServiceStandIn(const SecretServiceStandIn&) = delete;
  SecretServiceStandIn& operator=(const SecretServiceStandIn&) = delete;

  // Whether this process holds the name.
  bool holds_name() const { return holds_name_; }

 private:
  GDBusConnection* connection_ = nullptr;
  bool holds_name_ = false;
};

}  // namespace kelvo::test
