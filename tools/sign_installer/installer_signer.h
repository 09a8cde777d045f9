// Signs installers the way the client's trust verification reads them: the input's bytes, a CMS
// detached signature over them (SHA-256, signer certificate and chain included) and the trailer
// of platform/win/files/signature_trailer.h.
#pragma once

#include <string>
#include <vector>

namespace kelvo::tools {

struct SigningIdentity {
  std::string certificate;         // PEM file: the code-signing certificate
  std::string private_key;         // PEM file: its key
  std::vector<std::string> chain;  // PEM files: intermediate CA certificates to include
  std::vector<std::string> crls;   // PEM files: CRLs to include
};

// Writes `output` (replacing it whole, mode 0755) as the signed form of `input`. An input that
// already carries a signature is refused. False with `error` set on failure.
bool SignInstaller(const std::string& input,
                   const std::string& output,
                   const SigningIdentity& identity,
                   std::string* error);

}  // namespace kelvo::tools
