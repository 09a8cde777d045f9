// kelvo-sign-installer: makes a signed installer for the client's update command.
//
//   kelvo-sign-installer --cert signer.pem --key signer.key [--chain ca.pem]... [--crl x.pem]...
//                        INPUT OUTPUT
//
// The certificate must be marked for code signing and chain to one of the update trust anchors
// the client was built with (build setting UpdateTrustAnchors).
#include <cstdio>
#include <string>
#include <string_view>

#include "tools/sign_installer/installer_signer.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: kelvo-sign-installer --cert CERT.pem --key KEY.pem [--chain CA.pem]... "
               "[--crl CRL.pem]... INPUT OUTPUT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  kelvo::tools::SigningIdentity identity;
  std::string files[2];
  int file_count = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--cert" && has_value) {
      identity.certificate = argv[++i];
    } else if (arg == "--key" && has_value) {
      identity.private_key = argv[++i];
    } else if (arg == "--chain" && has_value) {
      identity.chain.emplace_back(argv[++i]);
    } else if (arg == "--crl" && has_value) {
      identity.crls.emplace_back(argv[++i]);
    } else if (!arg.starts_with("--") && file_count < 2) {
      files[file_count++] = std::string(arg);
    } else {
      return Usage();
    }
  }
  if (file_count != 2 || identity.certificate.empty() || identity.private_key.empty()) {
    return Usage();
  }
  std::string error;
  if (!kelvo::tools::SignInstaller(files[0], files[1], identity, &error)) {
    std::fprintf(stderr, "kelvo-sign-installer: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
