// Cold start to the lobby's first load-end: serves the lobby on LobbyHost from the demo site,
// starts the client (or the bare WebKitGTK program) with empty HOME and XDG folders, and ends it
// once the page reported its load event to the site. Run by hyperfine, once per command:
//   app_cold_start client | bare          time to load-end (hyperfine measures the whole run)
//   app_cold_start --pss client | bare    also prints the proportional set size of the program and
//                                         its children three seconds after load-end
// The site's authority is the build's (the client trusts it through its CA bundle).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench/app/process_pss.h"
#include "build_settings.h"
#include "tools/demo-site/demo_pki.h"
#include "tools/demo-site/demo_site_server.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

}  // namespace

int main(int argc, char** argv) {
  bool pss = false;
  std::string which;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--pss")
      pss = true;
    else
      which = arg;
  }
  if (which != "client" && which != "bare") {
    std::fprintf(stderr, "usage: app_cold_start [--pss] client|bare\n");
    return 2;
  }

  std::string error;
  const auto ca = kelvo::demo::CertificateAuthority::LoadOrCreate(KELVO_BENCH_CA_DIR, &error);
  if (!ca || !kelvo::demo::WriteCaBundle(KELVO_BENCH_CA_BUNDLE, ca->CertificatePem())) {
    std::fprintf(stderr, "app_cold_start: no authority: %s\n", error.c_str());
    return 1;
  }
  const std::string host = kelvo::settings::LobbyHost;
  const auto colon = host.rfind(':');
  kelvo::demo::DemoSiteServer::Options options;
  options.address = host.substr(0, colon);
  options.port = static_cast<std::uint16_t>(std::stoi(host.substr(colon + 1)));
  options.root = KELVO_DEMO_SITE_ROOT;
  options.identity = ca->IssueServerIdentity(options.address, 2);
  kelvo::demo::DemoSiteServer site(options);
  if (!site.Start(&error)) {
    std::fprintf(stderr, "app_cold_start: cannot serve %s: %s\n", host.c_str(), error.c_str());
    return 1;
  }

  char pattern[] = "/tmp/kelvo-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr)
    return 1;
  const std::string home = pattern;
  const std::string certificate = home + "/server.pem";
  std::ofstream(certificate) << options.identity.certificate_pem;
  const std::string url = "https://" + host + "/veduz/index.html#/index";

  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    for (const char* folder : {"data", "config", "cache"})
      fs::create_directories(home + "/" + folder);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    if (which == "client")
      execl(KELVO_BENCH_CLIENT, KELVO_BENCH_CLIENT, static_cast<char*>(nullptr));
    else
      execl(KELVO_BENCH_BARE, KELVO_BENCH_BARE, url.c_str(), certificate.c_str(),
            static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(child, child);
  const bool loaded = site.WaitFor(
      [](const kelvo::demo::DemoRequest& r) {
        return r.method == "GET" && r.path == "/veduz/ready";
      },
      1, std::chrono::seconds(60));
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  long pss_kib = 0;
  if (loaded && pss) {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    pss_kib = kelvo::bench::TreePssKib(child);
  }
  kill(-child, SIGKILL);
  waitpid(child, nullptr, 0);
  site.Stop();
  std::error_code ignored;
  fs::remove_all(home, ignored);
  if (!loaded) {
    std::fprintf(stderr, "app_cold_start: %s never finished loading the lobby\n", which.c_str());
    return 1;
  }
  std::fprintf(stderr, "%s: load-end %lld ms", which.c_str(), static_cast<long long>(elapsed));
  if (pss)
    std::fprintf(stderr, ", PSS %ld KiB (program and children)", pss_kib);
  std::fprintf(stderr, "\n");
  return 0;
}
