// The demo site's certificates as the demo package carries them. The build folder keeps an
// authority that can vouch for the lobby's and the portal's loopback addresses and for nothing
// else, and one long-lived server certificate for exactly those addresses. The package installs
// the server certificate with its key (any local user may start the demo, so both are readable)
// and a CA bundle that trusts the authority; the authority's key never leaves the build folder.
// Whoever reads the installed key can therefore speak for the two demo addresses on this machine
// and nothing more, and nobody can issue another certificate the installed client trusts.
#pragma once

#include <string>
#include <vector>

namespace kelvo::demo {

// Keeps (or makes, when missing, unreadable, for other addresses or expiring within 60 days) in
// `folder`: ca.crt, ca.key, server.crt and server.key, the keys 0600; and writes `bundle`: the
// authority followed by the system's authorities. False with `error` set when a file cannot be
// written.
bool MakePackageIdentity(const std::string& folder,
                         const std::vector<std::string>& ips,
                         const std::string& bundle,
                         std::string* error);

}  // namespace kelvo::demo
