// The loopback HTTPS server of the network benchmark. Makes a CA of its own, writes it as the CA
// bundle into the folder given as the first argument, serves the test routes (the report paths,
// /download?size=N) on 127.0.0.1, prints the port on a line of its own and serves until it is
// killed or, at the latest, 15 minutes have passed.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "tests/net/net_test_bed.h"
#include "tests/net/tls_test_server.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s BUNDLE_FOLDER\n", argv[0]);
    return 2;
  }
  using namespace kelvo::testing;
  const auto ca = kelvo::demo::CertificateAuthority::Create("Kelvo benchmark CA", 1);
  std::ofstream(std::string(argv[1]) + "/curl-ca-bundle.crt", std::ios::binary | std::ios::trunc)
      << ca.CertificatePem();
  TlsTestServer server(ca.IssueServerIdentity("127.0.0.1", 1));
  AddTestRoutes(server);
  const std::uint16_t port = server.Start();
  if (port == 0) {
    std::fprintf(stderr, "cannot listen on loopback\n");
    return 1;
  }
  std::printf("%u\n", static_cast<unsigned>(port));
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::minutes(15));
  return 0;
}
