// Posted-message throughput and post-to-dispatch latency, on the same thread and from another
// thread, beside GLib's own cross-thread hand-off (g_main_context_invoke) as the reference.
//
// Latencies are reported as counters: median_us over every message of the run.

#include <benchmark/benchmark.h>
#include <glib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <semaphore>
#include <thread>
#include <vector>

#include "platform/win/windows/display/widget_host_gtk.h"
#include "platform/win/windows/winuser.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr UINT kBenchMessage = WM_APP + 1;
constexpr int kBatch = 1000;

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

std::vector<double>* g_latencies = nullptr;
std::atomic<int> g_handled{0};

LRESULT BenchProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kBenchMessage) {
    if (g_latencies != nullptr)
      g_latencies->push_back((NowNs() - lparam) / 1000.0);
    g_handled.fetch_add(1, std::memory_order_relaxed);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

HWND BenchWindow() {
  static HWND hwnd = [] {
    DisableWindowDisplay();
    WNDCLASSEXW wc;
    wc.lpfnWndProc = BenchProc;
    wc.lpszClassName = u"KelvoBenchWindow";
    RegisterClassExW(&wc);
    return CreateWindowExW(0, u"KelvoBenchWindow", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                           nullptr, nullptr);
  }();
  return hwnd;
}

void ReportMedian(benchmark::State& state, std::vector<double>& latencies) {
  if (latencies.empty())
    return;
  std::sort(latencies.begin(), latencies.end());
  state.counters["median_us"] = latencies[latencies.size() / 2];
  state.counters["p99_us"] = latencies[latencies.size() * 99 / 100];
}

void DispatchUntil(int count) {
  MSG msg;
  while (g_handled.load(std::memory_order_relaxed) < count &&
         GetMessageW(&msg, nullptr, 0, 0) > 0) {
    DispatchMessageW(&msg);
  }
}

// Throughput: a batch posted, then dispatched, all on the window's thread.
void BM_PostedThroughputSameThread(benchmark::State& state) {
  const HWND hwnd = BenchWindow();
  for (auto _ : state) {
    g_handled = 0;
    for (int i = 0; i < kBatch; ++i)
      PostMessageW(hwnd, kBenchMessage, 0, NowNs());
    DispatchUntil(kBatch);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_PostedThroughputSameThread)->UseRealTime();

// Throughput: another thread posts a batch while the window's thread runs its loop.
void BM_PostedThroughputOtherThread(benchmark::State& state) {
  const HWND hwnd = BenchWindow();
  for (auto _ : state) {
    g_handled = 0;
    std::thread poster([hwnd] {
      for (int i = 0; i < kBatch; ++i)
        PostMessageW(hwnd, kBenchMessage, 0, NowNs());
    });
    DispatchUntil(kBatch);
    poster.join();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_PostedThroughputOtherThread)->UseRealTime();

// Reference throughput: the same hand-off through GLib's main-context invocation.
void BM_ReferenceGLibInvokeThroughputOtherThread(benchmark::State& state) {
  BenchWindow();  // the main thread holds the default context through its message queue
  GMainContext* context = g_main_context_default();
  std::atomic<int> handled{0};
  for (auto _ : state) {
    handled = 0;
    std::thread poster([&] {
      for (int i = 0; i < kBatch; ++i) {
        g_main_context_invoke(
            context,
            [](gpointer data) -> gboolean {
              static_cast<std::atomic<int>*>(data)->fetch_add(1, std::memory_order_relaxed);
              return G_SOURCE_REMOVE;
            },
            &handled);
      }
    });
    while (handled.load(std::memory_order_relaxed) < kBatch)
      g_main_context_iteration(context, TRUE);
    poster.join();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_ReferenceGLibInvokeThroughputOtherThread)->UseRealTime();

// Latency: one message at a time, posted and dispatched on the same thread.
void BM_PostToDispatchLatencySameThread(benchmark::State& state) {
  const HWND hwnd = BenchWindow();
  std::vector<double> latencies;
  latencies.reserve(1 << 20);
  g_latencies = &latencies;
  g_handled = 0;
  int expected = 0;
  for (auto _ : state) {
    PostMessageW(hwnd, kBenchMessage, 0, NowNs());
    DispatchUntil(++expected);
  }
  g_latencies = nullptr;
  ReportMedian(state, latencies);
}
BENCHMARK(BM_PostToDispatchLatencySameThread)->UseRealTime();

// Latency: another thread posts while the window's thread waits in GetMessage (wake-up included).
void BM_PostToDispatchLatencyOtherThread(benchmark::State& state) {
  const HWND hwnd = BenchWindow();
  std::vector<double> latencies;
  latencies.reserve(1 << 20);
  g_latencies = &latencies;
  g_handled = 0;
  std::binary_semaphore go(0);
  std::atomic<bool> stop{false};
  std::thread poster([&] {
    for (;;) {
      go.acquire();
      if (stop)
        return;
      // Give the window's thread time to block in GetMessage, so the wake-up is measured.
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      PostMessageW(hwnd, kBenchMessage, 0, NowNs());
    }
  });
  int expected = 0;
  for (auto _ : state) {
    go.release();
    DispatchUntil(++expected);
  }
  stop = true;
  go.release();
  poster.join();
  g_latencies = nullptr;
  ReportMedian(state, latencies);
}
BENCHMARK(BM_PostToDispatchLatencyOtherThread)->UseRealTime();

// Reference latency: the same wake-up through g_main_context_invoke.
void BM_ReferenceGLibInvokeLatencyOtherThread(benchmark::State& state) {
  BenchWindow();
  GMainContext* context = g_main_context_default();
  std::vector<double> latencies;
  latencies.reserve(1 << 20);
  std::binary_semaphore go(0);
  std::atomic<bool> stop{false};
  struct Call {
    std::int64_t posted = 0;
    std::vector<double>* latencies = nullptr;
    std::atomic<bool> done{false};
  } call;
  call.latencies = &latencies;
  std::thread poster([&] {
    for (;;) {
      go.acquire();
      if (stop)
        return;
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      call.posted = NowNs();
      g_main_context_invoke(
          context,
          [](gpointer data) -> gboolean {
            auto* c = static_cast<Call*>(data);
            c->latencies->push_back((NowNs() - c->posted) / 1000.0);
            c->done = true;
            return G_SOURCE_REMOVE;
          },
          &call);
    }
  });
  for (auto _ : state) {
    call.done = false;
    go.release();
    while (!call.done)
      g_main_context_iteration(context, TRUE);
  }
  stop = true;
  go.release();
  poster.join();
  ReportMedian(state, latencies);
}
BENCHMARK(BM_ReferenceGLibInvokeLatencyOtherThread)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
