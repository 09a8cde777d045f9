// For the length of a scope, the calling thread loses root's right to read and write where the
// file permissions say no (capabilities are per thread, so the code under test must run on this
// thread), so that an unreadable file or a read-only folder stays so when the tests run as root.
// Does nothing for other users, who have no such right.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>

namespace kelvo::testing {

class ScopedNoPermissionOverride {
 public:
  ScopedNoPermissionOverride() {
    if (geteuid() != 0 || syscall(SYS_capget, &header_, saved_.data()) != 0) {
      return;
    }
    auto reduced = saved_;
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
      reduced[0].effective &= ~(1U << static_cast<unsigned>(capability));
    }
    active_ = syscall(SYS_capset, &header_, reduced.data()) == 0;
  }
  ~ScopedNoPermissionOverride() {
    if (active_) {
      syscall(SYS_capset, &header_, saved_.data());
    }
  }
  ScopedNoPermissionOverride(const ScopedNoPermissionOverride&) = delete;
  ScopedNoPermissionOverride& operator=(const ScopedNoPermissionOverride&) = delete;

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> saved_{};
  bool active_ = false;
};

}  // namespace kelvo::testing
