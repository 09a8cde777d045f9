/*
 * Sets up a private D-Bus session bus in a folder and plays the user of the keyring that runs on
 * it. The constructor writes the service files and bus configuration, starts the daemon, and only
 * then points this process's environment at the new socket. Questions to the bus go over
 * short-lived connections, one per call, while prompts are found and answered by running xdotool
 * against the display. The destructor ends the activated daemons while the bus can still name
 * them, then the bus, and removes the folder last.
 */
#include "tests/support/keyring/keyring_bus.h"

#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/real_client/child_process.h"

namespace kelvo::test {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kSecretsName[] = "org.freedesktop.secrets";
constexpr std::array<const char*, 2> kPrompterNames = {"org.gnome.keyring.SystemPrompter",
                                                       "org.gnome.keyring.PrivatePrompter"};

// Opens a connection of its own rather than GLib's shared one, so the caller can close and unref
// it freely. The message-bus flag makes GDBus send the Hello call that a bus requires before other
// calls. Null on failure.
GDBusConnection* Connect(const std::string& address) {
  return g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

// What the bus daemon runs for `name`: the program with the keyring's private folders, the bus
// and the display, whatever the daemon's own environment holds.
void WriteService(const std::string& folder,
                  const std::string& name,
                  const std::string& environment,
                  const std::string& command) {
  // Exec is not run by a shell, so /usr/bin/env sets the variables; an unquoted space in a value
  // would split it into two arguments. The temporary stream closes the file at the end of the
  // statement, before the daemon can read it.
  std::ofstream(folder + "/" + name + ".service")
      << "[D-BUS Service]\nName=" << name << "\nExec=/usr/bin/env " << environment << " " << command
      << "\n";
}

}  // namespace

KeyringBus::KeyringBus(const std::string& folder) : folder_(folder) {
  std::error_code ignored;
  // Leftovers must go first: an old socket file would satisfy the wait for the new daemon below,
  // and old keyrings would suppress the first-use prompt.
  fs::remove_all(folder_, ignored);
  // The empty entry comes first and stands for the folder itself. Each folder is then open to its
  // owner alone, as a runtime directory has to be.
  for (const char* sub : {"", "/home", "/data", "/config", "/runtime", "/services"}) {
    fs::create_directories(folder_ + sub, ignored);
    fs::permissions(folder_ + sub, fs::perms::owner_all, ignored);
  }
  log_ = folder_ + "/daemons.log";
  // The path has to fit in a Unix socket address, 108 bytes on Linux, so `folder` must be short.
  const std::string socket = folder_ + "/bus";
  address_ = "unix:path=" + socket;
  const char* display = std::getenv("DISPLAY");
  const std::string environment =
      "HOME=" + folder_ + "/home XDG_DATA_HOME=" + folder_ + "/data XDG_CONFIG_HOME=" + folder_ +
      "/config XDG_RUNTIME_DIR=" + folder_ + "/runtime DBUS_SESSION_BUS_ADDRESS=" + address_ +
      " GDK_BACKEND=x11 NO_AT_BRIDGE=1 DISPLAY=" + (display != nullptr ? display : "");
  WriteService(folder_ + "/services", kSecretsName, environment,
               "/usr/bin/gnome-keyring-daemon --start --foreground --components=secrets");
  for (const char* name : kPrompterNames)
    WriteService(folder_ + "/services", name, environment, "/usr/libexec/gcr-prompter");
  // The policy lets clients own names and send to each other; without it the keyring could not
  // claim its name on this bus.
  std::ofstream(folder_ + "/bus.conf")
      << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
         "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig><type>session</type><listen>unix:path="
      << socket << "</listen><servicedir>" << folder_
      << "/services</servicedir><policy context=\"default\"><allow send_destination=\"*\" "
         "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
         "</busconfig>\n";

  // With --nofork the daemon stays the spawned child itself, so bus_ watches and kills the right
  // process.
  bus_ = ChildProcess::Spawn(
      {"/usr/bin/dbus-daemon", "--nofork", "--config-file=" + folder_ + "/bus.conf"},
      {"PATH=/usr/bin:/bin"}, log_);
  // The socket file appearing is the sign that the daemon listens. A failure returns before the
  // environment is touched, so the process keeps its previous session bus.
  if (!bus_.running() || !WaitUntil([&] { return fs::exists(socket); }, 10s)) {
    bus_.Kill();
    return;
  }
  // Copied before setenv, which may invalidate the pointer getenv returned. The flag tells a
  // variable that was unset from one that was empty.
  if (const char* previous = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
    had_address_ = true;
    previous_address_ = previous;
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

KeyringBus::~KeyringBus() {
  if (bus_.running()) {
    // The daemons the bus started, by their ids, before the bus itself.
    std::vector<pid_t> daemons{OwnerOf(kSecretsName)};
    for (const char* name : kPrompterNames)
      daemons.push_back(OwnerOf(name));
    // OwnerOf gives -1 for a name nobody owns, and kill() with -1 would signal every process this
    // user may signal, hence the pid > 0 checks here and below.
    for (const pid_t pid : daemons) {
      if (pid > 0)
        kill(pid, SIGTERM);
    }
    for (const pid_t pid : daemons) {
      // These are not children of this process and cannot be waited for, so signal 0 probes
      // whether each still exists: up to 50 times 100 ms, about 5 seconds, before SIGKILL.
      for (int i = 0; pid > 0 && i < 50 && kill(pid, 0) == 0; ++i)
        std::this_thread::sleep_for(100ms);
      if (pid > 0)
        kill(pid, SIGKILL);
    }
    bus_.Kill();
    if (had_address_)
      setenv("DBUS_SESSION_BUS_ADDRESS", previous_address_.c_str(), 1);
    else
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

// Asks the bus daemon which process owns `name`. A name without an owner brings an error instead
// of a reply, which ends as -1, like a failed connection.
pid_t KeyringBus::OwnerOf(const std::string& name) const {
  GDBusConnection* connection = Connect(address_);
  if (connection == nullptr)
    return -1;
  GVariant* reply = g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "GetConnectionUnixProcessID", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  pid_t pid = -1;
  if (reply != nullptr) {
    guint32 value = 0;
    g_variant_get(reply, "(u)", &value);
    pid = static_cast<pid_t>(value);
    g_variant_unref(reply);
  }
  g_dbus_connection_close_sync(connection, nullptr, nullptr);
  g_object_unref(connection);
  return pid;
}

// The reply's number is not examined, so a keyring that was already running counts as success too.
// OwnerOf then confirms that the name has an owner at this moment.
bool KeyringBus::Activate(std::chrono::milliseconds limit) {
  if (!ok())
    return false;
  GDBusConnection* connection = Connect(address_);
  if (connection == nullptr)
    return false;
  GVariant* reply = g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "StartServiceByName", g_variant_new("(su)", kSecretsName, 0U), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, static_cast<int>(limit.count()), nullptr, nullptr);
  if (reply != nullptr)
    g_variant_unref(reply);
  g_dbus_connection_close_sync(connection, nullptr, nullptr);
  g_object_unref(connection);
  return reply != nullptr && OwnerOf(kSecretsName) > 0;
}

// Starts the program directly, without a shell, so characters in a password need no quoting. The
// pointers in `args` refer to the strings in `argv`, which outlive the call, and the list must end
// in a null pointer.
bool KeyringBus::Run(const std::vector<std::string>& argv, std::string* output) {
  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  gchar* out = nullptr;
  gint status = -1;
  const gboolean ran = g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                                    nullptr, &out, nullptr, &status, nullptr);
  if (output != nullptr)
    *output = out != nullptr ? out : "";
  g_free(out);
  // The status means something only if the program was started; it passes for exit code 0 alone.
  return ran && g_spawn_check_wait_status(status, nullptr);
}

std::vector<unsigned long> KeyringBus::PromptWindows() const {
  std::string output;
  // The result of Run is left aside: a search that prints nothing simply gives an empty list.
  Run({"xdotool", "search", "--onlyvisible", "--class", "gcr-prompter"}, &output);
  std::vector<unsigned long> windows;
  std::istringstream lines(output);
  unsigned long id = 0;
  while (lines >> id)
    windows.push_back(id);
  return windows;
}

unsigned long KeyringBus::WaitForPrompt(std::chrono::milliseconds limit) const {
  unsigned long prompt = 0;
  WaitUntil(
      [&] {
        const std::vector<unsigned long> windows = PromptWindows();
        // With several prompts shown, the last one listed is taken. 0 can mean "none" because X11
        // gives no window that id.
        prompt = windows.empty() ? 0 : windows.back();
        return prompt != 0;
      },
      limit);
  return prompt;
}

// The keys go to whichever window has the focus, so activation comes first and --sync waits for
// it. Each step runs only if the one before succeeded: password, Tab to the second field, password
// again, Return.
bool KeyringBus::AnswerNewKeyring(unsigned long prompt, const std::string& password) const {
  const std::string window = std::to_string(prompt);
  return Run({"xdotool", "windowactivate", "--sync", window}) &&
         Run({"xdotool", "type", "--delay", "40", password}) && Run({"xdotool", "key", "Tab"}) &&
         Run({"xdotool", "type", "--delay", "40", password}) && Run({"xdotool", "key", "Return"}) &&
         Gone(prompt);
}

// Looks only at visible windows, so a prompt that is hidden without being closed counts as gone
// too.
bool KeyringBus::Gone(unsigned long prompt) const {
  return WaitUntil(
      [&] {
        const std::vector<unsigned long> shown = PromptWindows();
        return std::find(shown.begin(), shown.end(), prompt) == shown.end();
      },
      20s);
}

// PromptWindows searches visible windows only, so the caller should keep the id to bring the
// prompt back later.
bool KeyringBus::PutAside(unsigned long prompt) const {
  return Run({"xdotool", "windowminimize", "--sync", std::to_string(prompt)});
}

bool KeyringBus::CancelPrompt(unsigned long prompt) const {
  return Run({"xdotool", "windowactivate", "--sync", std::to_string(prompt)}) &&
         Run({"xdotool", "key", "Escape"}) && Gone(prompt);
}

bool KeyringBus::LockDefaultKeyring() const {
  GDBusConnection* connection = Connect(address_);
  if (connection == nullptr)
    return false;
  // The argument is a tuple holding an array with one object path, the alias of the default
  // collection. No call flags are set, so the bus may start the keyring for this call if it is not
  // running.
  GVariant* reply = g_dbus_connection_call_sync(
      connection, kSecretsName, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
      "Lock", g_variant_new_parsed("([%o],)", "/org/freedesktop/secrets/aliases/default"), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
  if (reply != nullptr)
    g_variant_unref(reply);
  g_dbus_connection_close_sync(connection, nullptr, nullptr);
  g_object_unref(connection);
  return reply != nullptr;
}

bool KeyringBus::HasDefaultKeyring() const {
  std::error_code ignored;
  // "data" is the XDG_DATA_HOME given to the keyring. Before the first keyring is stored the
  // directory may not exist; the error code then yields an empty iteration and the answer is
  // false.
  for (const auto& entry : fs::directory_iterator(folder_ + "/data/keyrings", ignored)) {
    if (entry.path().extension() == ".keyring")
      return true;
  }
  return false;
}

}  // namespace kelvo::test
