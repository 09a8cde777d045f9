// Starting a downloaded installer only when it is trusted, as one operation on one file: the
// bytes that are verified are the bytes that run. Checking a path and starting the path later
// leaves a window in which the file can be swapped; and the shell's "open" refuses a file without
// execute permission, as a fresh download is.
//
// The file is opened once (a symbolic link is refused), its bytes are copied into a sealed
// anonymous memory file that nothing can change any more, the copy is verified against the trust
// anchors (trust_verify.h), and the copy is what is executed: a program directly, a script through
// the interpreter its first line names, reading the same sealed copy. The installer starts
// detached (its own session, nothing waits for it) with the parameters split by the Windows
// command-line rules, argv[0] being the path. The file itself stays where it is, unchanged.
//
// Thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "platform/win/files/trust_verify.h"

namespace kelvo::win {

// 0 when the installer was verified and started. Otherwise nothing was started and the answer
// says why: CRYPT_E_FILE_ERROR when the file can't be opened or read (missing, not a regular
// file, a symbolic link), the verification's TRUST_E_ / CERT_E_ code when it is not trusted
// (unsigned, tampered, signed by someone the anchors don't vouch for), E_FAIL when it could not
// be started.
LONG StartTrustedInstaller(const std::string& path,
                           std::string_view parameters,
                           const std::string& anchors_pem = UpdateTrustAnchorsPem());

}  // namespace kelvo::win
