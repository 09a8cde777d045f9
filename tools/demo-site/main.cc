// kelvo-demo-site: the local stand-in for the operator's lobby site and report service, so that
// the client shows a lobby page on a machine without network.
//
//   kelvo-demo-site --ca-dir DIR --bundle FILE [--host ADDRESS:PORT]
//                   [--portal-host ADDRESS:PORT|none] [--root DIR] [--portal-root DIR]
//                   [--installer FILE] [--log-file FILE] [--make-ca] [--exit-with-parent] [--log]
//                   [--ready-file FILE]
//   kelvo-demo-site --certificate FILE --key FILE [the options above but --ca-dir and --bundle]
//   kelvo-demo-site --make-package-identity DIR --bundle FILE [--host ...] [--portal-host ...]
//
// The second form serves with a certificate made before (the installed demo's, see
// package_identity.h); the third makes that certificate and the bundle that trusts it, and exits.
//
// The certificate authority kept in DIR (made there on first use) issues the server's
// certificate; FILE, the client's CA bundle beside its executable, is brought up to date with it.
// --make-ca does only that and exits. Otherwise the site serves the lobby on ADDRESS:PORT
// (default: the LobbyHost build setting) and the game portal on the --portal-host address
// (default: the PortalHost build setting; "none": no portal) until SIGINT or SIGTERM, or until
// the process that started it ends (--exit-with-parent). --log prints one line per request,
// --log-file appends every request to a file as a JSON line; the --ready-file is created once the
// site listens.
#include <glib-unix.h>
#include <glib.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "build_settings.h"
#include "tools/demo-site/demo_pki.h"
#include "tools/demo-site/demo_site_server.h"
#include "tools/demo-site/package_identity.h"

namespace {

struct Arguments {
  std::string ca_dir;
  std::string bundle;
  std::string host = kelvo::settings::LobbyHost;
  std::string portal_host = kelvo::settings::PortalHost;
  std::string root = KELVO_DEMO_SITE_ROOT;
  std::string portal_root = KELVO_DEMO_PORTAL_ROOT;
  std::string installer = KELVO_DEMO_INSTALLER;
  std::string log_file;
  bool make_ca = false;
  bool exit_with_parent = false;
  bool log = false;
  std::string ready_file;
  std::string certificate;
  std::string key;
  std::string package_identity;
};

int Usage() {
  std::fprintf(stderr,
               "usage: kelvo-demo-site --ca-dir DIR --bundle FILE [--host ADDRESS:PORT] "
               "[--portal-host ADDRESS:PORT|none] [--root DIR] [--portal-root DIR] "
               "[--installer FILE] [--log-file FILE] [--make-ca] [--exit-with-parent] [--log] "
               "[--ready-file FILE]\n"
               "       kelvo-demo-site --certificate FILE --key FILE [...]\n"
               "       kelvo-demo-site --make-package-identity DIR --bundle FILE [--host ...] "
               "[--portal-host ...]\n");
  return 2;
}

bool ParseHost(const std::string& host, std::string* address, std::uint16_t* port) {
  const auto colon = host.rfind(':');
  if (colon == std::string::npos)
    return false;
  *address = host.substr(0, colon);
  char* end = nullptr;
  const unsigned long value = std::strtoul(host.c_str() + colon + 1, &end, 10);
  if (end == host.c_str() + colon + 1 || *end != '\0' || value == 0 || value > 65535)
    return false;
  *port = static_cast<std::uint16_t>(value);
  return true;
}

gboolean Quit(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc)
        return false;
      *out = argv[++i];
      return true;
    };
    bool ok = true;
    if (arg == "--ca-dir")
      ok = value(&args.ca_dir);
    else if (arg == "--bundle")
      ok = value(&args.bundle);
    else if (arg == "--host")
      ok = value(&args.host);
    else if (arg == "--portal-host")
      ok = value(&args.portal_host);
    else if (arg == "--root")
      ok = value(&args.root);
    else if (arg == "--portal-root")
      ok = value(&args.portal_root);
    else if (arg == "--installer")
      ok = value(&args.installer);
    else if (arg == "--log-file")
      ok = value(&args.log_file);
    else if (arg == "--make-ca")
      args.make_ca = true;
    else if (arg == "--exit-with-parent")
      args.exit_with_parent = true;
    else if (arg == "--log")
      args.log = true;
    else if (arg == "--ready-file")
      ok = value(&args.ready_file);
    else if (arg == "--certificate")
      ok = value(&args.certificate);
    else if (arg == "--key")
      ok = value(&args.key);
    else if (arg == "--make-package-identity")
      ok = value(&args.package_identity);
    else
      ok = false;
    if (!ok)
      return Usage();
  }
  const bool own_identity = !args.certificate.empty() || !args.key.empty();
  if (own_identity
          ? (args.certificate.empty() || args.key.empty() || !args.ca_dir.empty())
          : ((args.ca_dir.empty() && args.package_identity.empty()) || args.bundle.empty()))
    return Usage();

  const pid_t parent = getppid();
  if (args.exit_with_parent) {
    // A parent killed outright cannot stop us itself; the kernel tells us instead.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
      return 0;
  }

  std::string error;
  std::optional<kelvo::demo::CertificateAuthority> ca;
  if (!own_identity && args.package_identity.empty()) {
    ca = kelvo::demo::CertificateAuthority::LoadOrCreate(args.ca_dir, &error);
    if (!ca) {
      std::fprintf(stderr, "kelvo-demo-site: %s\n", error.c_str());
      return 1;
    }
    if (!kelvo::demo::WriteCaBundle(args.bundle, ca->CertificatePem())) {
      std::fprintf(stderr, "kelvo-demo-site: cannot write %s\n", args.bundle.c_str());
      return 1;
    }
    if (args.make_ca)
      return 0;
  }

  kelvo::demo::DemoSiteServer::Options options;
  if (!ParseHost(args.host, &options.address, &options.port)) {
    std::fprintf(stderr, "kelvo-demo-site: --host wants ADDRESS:PORT, not %s\n", args.host.c_str());
    return 2;
  }
  std::vector<std::string> addresses{options.address};
  if (args.portal_host != "none") {
    if (!ParseHost(args.portal_host, &options.portal_address, &options.portal_port)) {
      std::fprintf(stderr, "kelvo-demo-site: --portal-host wants ADDRESS:PORT or none, not %s\n",
                   args.portal_host.c_str());
      return 2;
    }
    addresses.push_back(options.portal_address);
  }
  if (!args.package_identity.empty()) {
    if (!kelvo::demo::MakePackageIdentity(args.package_identity, addresses, args.bundle, &error)) {
      std::fprintf(stderr, "kelvo-demo-site: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (own_identity) {
    options.identity.certificate_pem = kelvo::demo::ReadWholeFile(args.certificate);
    options.identity.key_pem = kelvo::demo::ReadWholeFile(args.key);
    if (options.identity.certificate_pem.empty() || options.identity.key_pem.empty()) {
      std::fprintf(stderr, "kelvo-demo-site: cannot read %s and %s\n", args.certificate.c_str(),
                   args.key.c_str());
      return 1;
    }
  } else {
    options.identity = ca->IssueServerIdentity(addresses);
  }
  options.root = args.root;
  options.portal_root = args.portal_root;
  options.installer = args.installer;
  options.log_file = args.log_file;
  options.log = args.log;
  kelvo::demo::DemoSiteServer server(options);
  if (!server.Start(&error)) {
    std::fprintf(stderr, "kelvo-demo-site: cannot serve: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "kelvo-demo-site: serving the lobby on https://%s/\n", args.host.c_str());
  if (!options.portal_address.empty()) {
    std::fprintf(stderr, "kelvo-demo-site: serving the portal on https://%s/\n",
                 args.portal_host.c_str());
  }
  if (!args.ready_file.empty()) {
    if (std::FILE* ready = std::fopen(args.ready_file.c_str(), "w"))
      std::fclose(ready);
  }

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(SIGINT, Quit, loop);
  g_unix_signal_add(SIGTERM, Quit, loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  server.Stop();
  return 0;
}
