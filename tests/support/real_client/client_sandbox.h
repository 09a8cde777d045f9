// The real client set up as a user would have it, but private to one test: the executable linked
// into a folder of its own beside a CA bundle that holds only the test's certificate authority and
// the web-process extension, private HOME and XDG folders (with the machine identity file a first
// start would read), and the demo site serving the lobby on LobbyHost with a certificate from that
// authority, the game portal on PortalHost and the signed demo installer. The Secret Service is
// kept away from the client (secret_service_stand_in.h), so its passwords go under its key file.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/real_client/child_process.h"
#include "tests/support/real_client/secret_service_stand_in.h"
#include "tools/demo-site/demo_pki.h"
#include "tools/demo-site/demo_site_server.h"

namespace kelvo::test {

// What the client sends as the machine identity in its usage reports: the identity file holds
// "abc\n".
inline constexpr char kReportBody[] = R"({"uuid":"abc\n"})";
// The main window's title.
inline constexpr char kMainWindowTitle[] = "Kelvo游戏盒子";
// How long a start may take to show the lobby on a loaded machine.
inline constexpr std::chrono::seconds kStartLimit{90};

// Held by whoever serves LobbyHost and PortalHost for a test (flock, exclusive): a file in /tmp
// named after LobbyHost.
std::string LobbyHostLockFile();

class ClientSandbox {
 public:
  // Folders are made below `scratch` (the test's build folder) and /tmp; both go with the sandbox.
  explicit ClientSandbox(const std::string& scratch);
  ~ClientSandbox();
  ClientSandbox(const ClientSandbox&) = delete;
  ClientSandbox& operator=(const ClientSandbox&) = delete;

  struct StartOptions {
    bool with_display = true;
    // NAME=value lines added to the client's environment.
    std::vector<std::string> extra_env;
  };
  // Starts the client with the private folders, the display and session bus of the test and
  // nothing else of the test's environment; its output goes to log_file().
  ChildProcess Start(const StartOptions& options);
  ChildProcess Start() { return Start(StartOptions{}); }

  // The site's options: the lobby on LobbyHost, the portal on PortalHost, one certificate for both
  // from the test's authority, the demo installer, and the request log in site_log_file().
  // Change them before StartSite() to serve something else.
  kelvo::demo::DemoSiteServer::Options SiteOptions() const;
  // Starts the site; false (with `error` set) when it cannot listen. Tests of other build folders
  // may serve the same addresses on this machine: the sandbox first takes the machine-wide lock
  // LobbyHostLockFile() (held until it ends) and retries a busy address for a while.
  bool StartSite(const kelvo::demo::DemoSiteServer::Options& options, std::string* error);
  bool StartSite(std::string* error) { return StartSite(SiteOptions(), error); }
  kelvo::demo::DemoSiteServer& site() { return *site_; }

  const kelvo::demo::CertificateAuthority& authority() const { return authority_; }
  // The folder of the executable, its CA bundle and webext/.
  const std::string& program_folder() const { return bin_; }
  const std::string& home() const { return home_; }
  // $XDG_DATA_HOME of the client; its data folder is below it.
  std::string data_home() const { return home_ + "/data"; }
  std::string log_file() const { return bin_ + "/client.log"; }
  // The site's JSON lines, one per request.
  std::string site_log_file() const { return bin_ + "/site-log.jsonl"; }

 private:
  SecretServiceStandIn keyring_;
  std::string home_;
  std::string bin_;
  kelvo::demo::CertificateAuthority authority_;
  int host_lock_ = -1;
  std::unique_ptr<kelvo::demo::DemoSiteServer> site_;
};

}  // namespace kelvo::test
