// Bridge benchmarks, side by side in one run:
//  - calls per second of a native function (kelvoEcho) and of a plain JavaScript function doing
//    the same, measured inside the page;
//  - the median round trip of a process message renderer -> browser -> renderer.
// Each figure is the median of ROUNDS rounds (default 5).
//   bridge_bench [ROUNDS]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/platform/engine/bench_host.h"

namespace {

// Sorts its own copy, so the caller's list keeps its order. With an even count it takes the upper
// of the two middle values: 1, 2, 3, 4 gives 3. An empty list gives 0.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kelvo::engine::bench;
  // atoi returns 0 for text that is not a number, and the lower bound turns that into one round.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  if (!StartEngine())
    return 2;
  const std::string url = WritePage("kelvo-bridge-bench.html", R"(<!DOCTYPE html><script>
    function plain(v) { return v; }
    window.sink = 0;
    // The plain loop runs 50 times as many calls: it is that much faster, and the clock is coarse.
    // Results go to a global so the JIT cannot drop the calls.
    window.runCalls = function(n) {
      var s = 0;
      var t0 = performance.now();
      for (var i = 0; i < n; ++i) s += kelvoEcho(i);
      var t1 = performance.now();
      for (var j = 0; j < n * 50; ++j) s += plain(j);
      var t2 = performance.now();
      window.sink = s;
      kelvoSend('native-ms', t1 - t0);
      kelvoSend('plain-ms', (t2 - t1) / 50);
    };
  </script>)");
  CefRefPtr<BenchClient> client = new BenchClient();
  // -1 means "not arrived yet". Real times are never negative, so the waits below test for >= 0.
  double native_ms = -1, plain_ms = -1, trip_us = -1;
  // The handler writes to main's locals by reference. It runs while Pump turns the main loop,
  // which is how the waiting conditions come true.
  client->on_message = [&](CefRefPtr<ZurErudavu> b, CefRefPtr<CefProcessMessage> m) {
    const std::string name = m->GetName().ToString();
    if (name == "native-ms")
      native_ms = m->GetArgumentList()->GetDouble(0);
    if (name == "plain-ms")
      plain_ms = m->GetArgumentList()->GetDouble(0);
    if (name == "rt-result")
      trip_us = m->GetArgumentList()->GetDouble(0);
    if (name == "ping") {
      CefRefPtr<CefProcessMessage> pong = CefProcessMessage::Create("pong");
      // The renderer's clock value goes back unchanged, so the renderer subtracts two readings of
      // its own clock and this process's time never enters the result.
      pong->GetArgumentList()->SetDouble(0, m->GetArgumentList()->GetDouble(0));
      b->SendProcessMessage(PID_RENDERER, pong);
    }
    return true;
  };
  if (!OpenBrowser(url, client) || !Pump([&] { return client->loaded; }))
    return 1;

  constexpr int kCalls = 200000;
  constexpr int kTrips = 1000;
  std::vector<double> native_rate, plain_rate, trips;
  for (int r = 0; r < rounds; ++r) {
    // Without this reset the previous round's values would satisfy the waits at once and be
    // counted again.
    native_ms = plain_ms = trip_us = -1;
    client->browser->GetMainFrame()->ExecuteJavaScript("runCalls(" + std::to_string(kCalls) + ")",
                                                       "", 0);
    if (!Pump([&] { return native_ms >= 0 && plain_ms >= 0; }))
      return 1;
    // Milliseconds to calls per second: 100 ms for 200,000 calls gives 2,000,000.
    native_rate.push_back(kCalls / (native_ms / 1000.0));
    // The page has already divided this time by 50, so it stands for kCalls calls as well. The
    // floor of 0.001 ms avoids dividing by zero when the coarse clock shows no time passed; it
    // caps the rate at 200,000,000,000.
    plain_rate.push_back(kCalls / (std::max(plain_ms, 0.001) / 1000.0));
    CefRefPtr<CefProcessMessage> start = CefProcessMessage::Create("start-rt");
    start->GetArgumentList()->SetInt(0, kTrips);
    client->browser->SendProcessMessage(PID_RENDERER, start);
    if (!Pump([&] { return trip_us >= 0; }))
      return 1;
    // Already the median of one round's trips, so the printed figure is a median of medians.
    trips.push_back(trip_us);
  }
  std::printf("bridge function:   %.0f calls/s (median of %d rounds of %d calls)\n",
              Median(native_rate), rounds, kCalls);
  std::printf("plain JS function: %.0f calls/s\n", Median(plain_rate));
  std::printf("ratio plain/bridge: %.1f\n", Median(plain_rate) / Median(native_rate));
  std::printf(
      "process message round trip renderer->browser->renderer: median %.1f us "
      "(median of %d rounds of %d trips)\n",
      Median(trips), rounds, kTrips);
  return 0;
}
