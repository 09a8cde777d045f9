/*
 * Keeps one process-wide identity behind a mutex; readers get their own copy, so a later change
 * cannot alter what they hold.
 */
#include "platform/win/system/program_identity.h"

#include <mutex>

namespace kelvo::win {
namespace {

struct Store {
  std::mutex mutex;
  ProgramIdentity identity;
};

Store& TheStore() {
  static Store store;
  return store;
}

}  // namespace

void SetProgramIdentity(ProgramIdentity identity) {
  std::lock_guard lock(TheStore().mutex);
  TheStore().identity = std::move(identity);
}

ProgramIdentity GetProgramIdentity() {
  std::lock_guard lock(TheStore().mutex);
  return TheStore().identity;
}

}  // namespace kelvo::win
