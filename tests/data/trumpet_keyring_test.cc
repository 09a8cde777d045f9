// Passwords protected through the desktop's keyring (the Secret Service), against a real
// gnome-keyring-daemon on a private D-Bus session bus that this test program starts for itself:
// its own bus daemon (no service files, so nothing is started behind the tests' back) and a
// keyring in a temporary folder, unlocked with a password of the tests'. A test program of its
// own, because the session bus connection is process-wide.
#include <fcntl.h>
#include <gio/gio.h>
#include <libsecret/secret.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "src/data/trumpet_password.h"
#include "src/data/trumpet_store.h"
#include "tests/data/data_test_env.h"
#include "tests/data/trumpet_test_util.h"

extern char** environ;

namespace kelvo {
namespace {

using namespace std::chrono_literals;
using testing::TrumpetPath;

constexpr char kSecretsName[] = "org.freedesktop.secrets";
constexpr char kLoginCollection[] = "/org/freedesktop/secrets/collection/login";
constexpr char kKeyringPassword[] = "kelvo-test-keyring";
// Byte 5 of a protection blob names where its key lives.
constexpr unsigned char kKeyInKeyFile = 1;
constexpr unsigned char kKeyInSecretService = 2;

// Starts `argv` with `env`, its standard input from `input` (or /dev/null) and its output to
// `output`. The child only redirects and executes.
pid_t Spawn(const std::vector<std::string>& argv,
            const std::vector<std::string>& env,
            int input,
            int output) {
  std::vector<char*> args;
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : env) {
    envp.push_back(const_cast<char*>(entry.c_str()));
  }
  envp.push_back(nullptr);
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t pid = fork();
  if (pid == 0) {
    // A test program that dies takes its daemons with it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    dup2(input >= 0 ? input : null, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  close(null);
  return pid;
}

void EndChild(pid_t& pid) {
  if (pid > 0) {
    kill(pid, SIGCONT);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  pid = -1;
}

// The bus and the keyring daemon, for the whole test program.
class PrivateKeyring : public ::testing::Environment {
 public:
  static PrivateKeyring* instance;

  void SetUp() override {
    char pattern[] = "/tmp/kelvo-keyring-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    for (const char* folder : {"/run", "/data", "/config"}) {
      ASSERT_EQ(mkdir((root_ + folder).c_str(), 0700), 0);
    }
    log_ = open((root_ + "/daemons.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(log_, 0);

    const std::string socket = root_ + "/run/bus";
    std::ofstream(root_ + "/bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:path="
        << socket
        << "</listen><policy context=\"default\"><allow send_destination=\"*\" "
           "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
           "</busconfig>\n";
    bus_ = Spawn({"/usr/bin/dbus-daemon", "--nofork", "--config-file=" + root_ + "/bus.conf"}, {},
                 -1, log_);
    for (int i = 0; i < 200 && access(socket.c_str(), F_OK) != 0; ++i) {
      std::this_thread::sleep_for(25ms);
    }
    address_ = "unix:path=" + socket;
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    GError* error = nullptr;
    connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    ASSERT_NE(connection_, nullptr) << (error != nullptr ? error->message : "");
    // The tests end daemons on purpose; the shared connection must not end the program.
    g_dbus_connection_set_exit_on_close(connection_, FALSE);
    ASSERT_TRUE(StartUnlocked());
  }

  void TearDown() override {
    EndChild(keyring_);
    if (connection_ != nullptr) {
      g_object_unref(connection_);
    }
    EndChild(bus_);
    close(log_);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  const std::string& address() const { return address_; }

  // A keyring daemon with the login keyring unlocked, started afresh.
  bool StartUnlocked() {
    EndChild(keyring_);
    int input[2];
    if (pipe2(input, O_CLOEXEC) != 0) {
      return false;
    }
    keyring_ =
        Spawn({"/usr/bin/gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
              {"DBUS_SESSION_BUS_ADDRESS=" + address_, "HOME=" + root_,
               "XDG_RUNTIME_DIR=" + root_ + "/run", "XDG_DATA_HOME=" + root_ + "/data",
               "XDG_CONFIG_HOME=" + root_ + "/config", "PATH=/usr/bin:/bin"},
              input[0], log_);
    close(input[0]);
    const bool written = write(input[1], kKeyringPassword, sizeof(kKeyringPassword) - 1) ==
                         static_cast<ssize_t>(sizeof(kKeyringPassword) - 1);
    close(input[1]);
    // The shared proxy of libsecret belongs to the daemon that is gone.
    secret_service_disconnect();
    for (int i = 0; i < 400; ++i) {
      if (HasOwner()) {
        return written;
      }
      std::this_thread::sleep_for(25ms);
    }
    return false;
  }

  void Stop() {
    EndChild(keyring_);
    for (int i = 0; i < 400 && HasOwner(); ++i) {
      std::this_thread::sleep_for(25ms);
    }
  }
  void Pause() { kill(keyring_, SIGSTOP); }
  void Resume() { kill(keyring_, SIGCONT); }

  bool Lock() {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, kSecretsName, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
        "Lock", g_variant_new_parsed("([%o],)", kLoginCollection), nullptr, G_DBUS_CALL_FLAGS_NONE,
        5000, nullptr, &error);
    if (reply == nullptr) {
      g_error_free(error);
      return false;
    }
    g_variant_unref(reply);
    return true;
  }

 private:
  bool HasOwner() {
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", kSecretsName), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (reply == nullptr) {
      return false;
    }
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned != FALSE;
  }

  std::string root_;
  std::string address_;
  int log_ = -1;
  pid_t bus_ = -1;
  pid_t keyring_ = -1;
  GDBusConnection* connection_ = nullptr;
};

PrivateKeyring* PrivateKeyring::instance =
    static_cast<PrivateKeyring*>(::testing::AddGlobalTestEnvironment(new PrivateKeyring));

class TrumpetKeyringTest : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    // The data folder test hides every session bus; these tests use the private one.
    setenv("DBUS_SESSION_BUS_ADDRESS", keyring().address().c_str(), 1);
    ASSERT_TRUE(keyring().StartUnlocked());
  }

  static PrivateKeyring& keyring() { return *PrivateKeyring::instance; }

  static std::string StoredPassword(int id) {
    const std::optional<nlohmann::json> list = TrumpetStore::LoadTrumpetList();
    for (const nlohmann::json& entry : list.value_or(nlohmann::json::array())) {
      if (entry["id"] == id) {
        return entry["password"].get<std::string>();
      }
    }
    return {};
  }
  // Where the key of a stored password lives; 0 for a value that is no blob of ours.
  static unsigned char KeySourceOf(const std::string& stored) {
    const std::optional<std::string> blob = DecodeBase64(stored);
    return blob && blob->size() > 5 && blob->starts_with("KVDP")
               ? static_cast<unsigned char>((*blob)[5])
               : 0;
  }
  std::string KeyFile() const { return root() + "/config/kelvo/data-protection.key"; }
};

TEST_F(TrumpetKeyringTest, APasswordProtectedThroughTheKeyringReadsBack) {
  ASSERT_EQ(TrumpetStore::SaveTrumpetEdit(1, u"n", u"acc", u"密码 in the keyring", true), 1);
  EXPECT_EQ(KeySourceOf(StoredPassword(1)), kKeyInSecretService);
  EXPECT_FALSE(std::filesystem::exists(KeyFile()));
  const std::optional<TrumpetAccount> account = TrumpetStore::FindTrumpet(1);
  ASSERT_TRUE(account);
  EXPECT_EQ(account->password, "密码 in the keyring");
  EXPECT_FALSE(account->password_unavailable);
  EXPECT_EQ(ReadFile(TrumpetPath()).find("in the keyring"), std::string::npos);
  // A login with the same password is recognised through the keyring and writes nothing.
  const auto identity = testing::TrumpetFileIdentity();
  EXPECT_EQ(TrumpetStore::RecordPrimaryTrumpet("acc", "密码 in the keyring", true), 1);
  EXPECT_EQ(testing::TrumpetFileIdentity(), identity);
}

// A keyring call may wait for long (a slow bus, an unlock prompt the user has not answered). The
// store's lock is not held meanwhile: other operations, in this and every other process, go on.
TEST_F(TrumpetKeyringTest, AKeyringThatKeepsALoginWaitingHoldsUpNoOtherOperation) {
  ASSERT_EQ(TrumpetStore::RecordPrimaryTrumpet("user", "first", false), 1);
  keyring().Pause();
  auto login = std::async(std::launch::async, [] {
    return TrumpetStore::RecordPrimaryTrumpet("user", "second", true);
  });
  const bool login_waited = login.wait_for(1s) == std::future_status::timeout;
  auto swap = std::async(std::launch::async, [] { return TrumpetStore::SwapTrumpets(2, 3); });
  const bool swapped_meanwhile = swap.wait_for(5s) == std::future_status::ready;
  keyring().Resume();
  EXPECT_TRUE(login_waited);
  EXPECT_TRUE(swapped_meanwhile);
  EXPECT_TRUE(swap.get());
  EXPECT_EQ(login.get(), 1);
  const std::optional<TrumpetAccount> account = TrumpetStore::FindTrumpet(1);
  EXPECT_EQ(account->password, "second");
  EXPECT_TRUE(account->auto_login);
  std::vector<int> ids;
  for (const TrumpetAccount& entry : TrumpetStore::ListTrumpets()) {
    ids.push_back(entry.id);
  }
  EXPECT_EQ(ids, (std::vector<int>{1, 3, 2, 4, 5}));
}

// With the keyring locked or gone, a password stored through it cannot be opened: it reads as
// unavailable, is kept as it is by every write, and comes back when the keyring does. What is
// stored meanwhile is protected under the key file, never written in the clear.
TEST_F(TrumpetKeyringTest, WithTheKeyringLockedOrGoneTheBlobIsKeptAndReadsAsUnavailable) {
  for (const bool locked : {true, false}) {
    SCOPED_TRACE(locked ? "locked" : "gone");
    std::filesystem::remove(TrumpetPath());
    ASSERT_EQ(TrumpetStore::SaveTrumpetEdit(1, u"n", u"acc", u"kept secret", false), 1);
    const std::string stored = StoredPassword(1);
    ASSERT_EQ(KeySourceOf(stored), kKeyInSecretService);
    if (locked) {
      ASSERT_TRUE(keyring().Lock());
    } else {
      keyring().Stop();
    }

    const std::optional<TrumpetAccount> account = TrumpetStore::FindTrumpet(1);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->password, "");
    EXPECT_TRUE(account->password_unavailable);
    EXPECT_EQ(nlohmann::json::parse(TrumpetStore::GetPrimaryTrumpet())["password"], "");

    EXPECT_EQ(TrumpetStore::SaveTrumpetEdit(2, u"m", u"other", u"new secret", false), 2);
    EXPECT_EQ(TrumpetStore::RecordPrimaryTrumpet("third", "third secret", true), 3);
    EXPECT_TRUE(TrumpetStore::SwapTrumpets(1, 2));
    EXPECT_EQ(TrumpetStore::AppendNewDefaultTrumpet(), 4);
    EXPECT_EQ(StoredPassword(1), stored);
    for (const int id : {2, 3}) {
      EXPECT_EQ(KeySourceOf(StoredPassword(id)), kKeyInKeyFile) << id;
    }
    const std::string document = ReadFile(TrumpetPath());
    for (const char* plain : {"kept secret", "new secret", "third secret"}) {
      EXPECT_EQ(document.find(plain), std::string::npos) << plain;
    }

    ASSERT_TRUE(keyring().StartUnlocked());
    EXPECT_EQ(TrumpetStore::FindTrumpet(1)->password, "kept secret");
    EXPECT_EQ(TrumpetStore::FindTrumpet(2)->password, "new secret");
  }
}

}  // namespace
}  // namespace kelvo
