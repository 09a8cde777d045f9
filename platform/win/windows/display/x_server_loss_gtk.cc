#include "platform/win/windows/display/internal/x_server_loss_gtk.h"

#include <X11/Xlib.h>
#include <unistd.h>

namespace kelvo::win {
namespace {

// Xlib ends the process itself when this returns (with 1); nothing of the process may be used
// here, the connection is gone.
int OnXServerGone(Display*) {
  _exit(0);
}

}  // namespace

void EndProcessWhenXServerGoes() {
  XSetIOErrorHandler(&OnXServerGone);
}

}  // namespace kelvo::win
