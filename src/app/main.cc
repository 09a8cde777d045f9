// Entry point of the Kelvo game box: the user's start (the browser process) and any engine
// sub-process start of the same executable.
#include "src/app/client_main.h"

int main(int argc, char** argv) {
  return kelvo::app::ClientMain(argc, argv);
}
