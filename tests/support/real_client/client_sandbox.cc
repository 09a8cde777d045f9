/*
 * Builds a throwaway home and program folder for one client, starts the client with an environment
 * put together from scratch, and runs the demo site it talks to. The constructor lays out the
 * files, Start launches the linked executable from the program folder, and StartSite takes a
 * machine-wide file lock before it binds the addresses. Both logs lie in the program folder, so
 * they vanish with the sandbox. A ChildProcess returned by Start belongs to the caller and is not
 * stopped by the sandbox.
 */
#include "tests/support/real_client/client_sandbox.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "build_settings.h"

namespace kelvo::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr char kIdentityFile[] = "{309D8FB6-2A8E-4A8D-8258-29D1174DAD1B}";
constexpr auto kLockLimit = 300s;
constexpr auto kBusyLimit = 120s;

std::string MakeHome() {
  // mkdtemp writes the final name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char pattern[] = "/tmp/kelvo-client-test-XXXXXX";
  if (mkdtemp(pattern) == nullptr)
    return {};
  return pattern;
}

}  // namespace

std::string LobbyHostLockFile() {
  std::string name = kelvo::settings::LobbyHost;
  // A slash would otherwise read as a folder in the path. For example, lobby:8080 becomes
  // /tmp/kelvo-lobby-host-lobby-8080.lock.
  for (char& c : name) {
    if (c == ':' || c == '/')
      c = '-';
  }
  return "/tmp/kelvo-lobby-host-" + name + ".lock";
}

ClientSandbox::ClientSandbox(const std::string& scratch)
    : home_(MakeHome()),
      authority_(kelvo::demo::CertificateAuthority::Create("Kelvo client test CA", 2)) {
  for (const char* folder : {"/data", "/config", "/cache", "/runtime"})
    fs::create_directories(home_ + folder);
  // The XDG base directory rules ask for a runtime folder that only its owner can access.
  fs::permissions(home_ + "/runtime", fs::perms::owner_all);
  std::ofstream(home_ + "/data/" + kIdentityFile) << "abc\n";

  // The client finds its CA bundle and extension beside its executable, so it gets a folder of
  // its own; a hard link keeps its path there (a symbolic link would resolve to the build's).
  static int run = 0;
  // The process id separates test processes that share a scratch folder, the counter separates
  // sandboxes within one process: run-4711-1, then run-4711-2.
  bin_ = scratch + "/run-" + std::to_string(getpid()) + "-" + std::to_string(++run);
  fs::create_directories(bin_);
  std::error_code linked;
  fs::create_hard_link(KELVO_CLIENT_EXE, bin_ + "/kelvo", linked);
  // A hard link cannot cross file systems; a copy also keeps the executable's path in this folder.
  if (linked)
    fs::copy_file(KELVO_CLIENT_EXE, bin_ + "/kelvo");
  fs::create_directory_symlink(KELVO_CLIENT_WEBEXT_DIR, bin_ + "/webext");
  std::ofstream(bin_ + "/curl-ca-bundle.crt") << authority_.CertificatePem();
}

ClientSandbox::~ClientSandbox() {
  // The site stops before the lock is released, so the next holder does not find the addresses
  // still taken by it.
  if (site_)
    site_->Stop();
  if (host_lock_ >= 0)
    close(host_lock_);
  // The overloads with an error code do not throw for file system errors, which matters in a
  // destructor. remove_all deletes the webext link itself and leaves its target alone.
  std::error_code ignored;
  fs::remove_all(bin_, ignored);
  if (!home_.empty())
    fs::remove_all(home_, ignored);
}

ChildProcess ClientSandbox::Start(const StartOptions& options) {
  std::vector<std::string> env{
      "HOME=" + home_,
      "XDG_DATA_HOME=" + home_ + "/data",
      "XDG_CONFIG_HOME=" + home_ + "/config",
      "XDG_CACHE_HOME=" + home_ + "/cache",
      "XDG_RUNTIME_DIR=" + home_ + "/runtime",
      "GDK_BACKEND=x11",
  };
  // Never WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS: the client's pages run in WebKit's sandbox.
  for (const char* name : {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "PATH", "LANG"}) {
    if (!options.with_display && std::string(name) == "DISPLAY")
      continue;
    // A variable the test does not have is left out instead of being passed on empty.
    if (const char* value = std::getenv(name))
      env.push_back(std::string(name) + "=" + value);
  }
  env.insert(env.end(), options.extra_env.begin(), options.extra_env.end());
  return ChildProcess::Spawn({bin_ + "/kelvo"}, env, log_file());
}

kelvo::demo::DemoSiteServer::Options ClientSandbox::SiteOptions() const {
  const auto split = [](const std::string& host, std::string* address, std::uint16_t* port) {
    // Splitting at the last colon turns lobby:8080 into lobby and 8080. The setting must end in a
    // port number, because std::stoi throws when it finds no digits.
    const auto colon = host.rfind(':');
    *address = host.substr(0, colon);
    *port = static_cast<std::uint16_t>(std::stoi(host.substr(colon + 1)));
  };
  kelvo::demo::DemoSiteServer::Options options;
  split(kelvo::settings::LobbyHost, &options.address, &options.port);
  split(kelvo::settings::PortalHost, &options.portal_address, &options.portal_port);
  options.root = KELVO_DEMO_SITE_ROOT;
  options.portal_root = KELVO_DEMO_PORTAL_ROOT;
  options.installer = KELVO_DEMO_INSTALLER;
  options.log_file = site_log_file();
  // The certificate names both addresses, so it can only be issued after both splits above.
  options.identity = authority_.IssueServerIdentity(
      std::vector<std::string>{options.address, options.portal_address}, 2);
  return options;
}

bool ClientSandbox::StartSite(const kelvo::demo::DemoSiteServer::Options& options,
                              std::string* error) {
  // A site that still runs would hold the very addresses the new one needs.
  if (site_)
    site_->Stop();
  if (host_lock_ < 0) {
    // Close-on-exec keeps a started client from inheriting the descriptor, which would hold the
    // lock beyond the sandbox's own close. The descriptor stays open after this call, so a lock
    // once taken also covers later restarts of the site.
    host_lock_ = open(LobbyHostLockFile().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    const bool locked =
        host_lock_ >= 0 &&
        WaitUntil([this] { return flock(host_lock_, LOCK_EX | LOCK_NB) == 0; }, kLockLimit);
    if (!locked) {
      *error = "another test kept " + LobbyHostLockFile();
      return false;
    }
  }
  const auto deadline = std::chrono::steady_clock::now() + kBusyLimit;
  for (;;) {
    site_ = std::make_unique<kelvo::demo::DemoSiteServer>(options);
    if (site_->Start(error))
      return true;
    // Only a busy address is worth another try, and it is recognised by the text Start leaves in
    // error. Other failures end the loop at once.
    if (std::chrono::steady_clock::now() > deadline ||
        error->find("already in use") == std::string::npos) {
      return false;
    }
    // Each attempt gets a fresh server object.
    site_.reset();
    std::this_thread::sleep_for(1s);
  }
}

}  // namespace kelvo::test
