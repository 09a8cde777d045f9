// Cold start through the engine layer: process start to the first page loaded, then exit.
// Compared with cold_start_webkit (the same page in a minimal WebKitGTK program) by hyperfine.
//   cold_start_engine FILE_URL
#include <cstdio>

#include "bench/platform/engine/bench_host.h"

int main(int argc, char** argv) {
  using namespace kelvo::engine::bench;
  if (argc < 2 || !StartEngine())
    return 2;
  CefRefPtr<BenchClient> client = new BenchClient();
  if (!OpenBrowser(argv[1], client) || !Pump([&] { return client->loaded || client->failed; }) ||
      client->failed)
    return 1;
  return 0;  // exit at once, like the direct program: no orderly shut-down is timed
}
