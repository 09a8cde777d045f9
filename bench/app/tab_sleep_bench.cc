// Many accounts at once, over the client's game windows and the real engine, with pages from a
// loopback server, on a display:
//   tab_sleep_bench memory [--runs N]   PSS of this program and every process it started (web
//                                       processes, network process) with the first tab and 1
//                                       account tab, with 10 account tabs awake, and with 9 of
//                                       those put to sleep (the tab set's own call, as its menu
//                                       makes it); what each awake and each sleeping account costs
//   tab_sleep_bench reopen [--runs N]   two game windows with 10 tabs in all (the first tab and 4
//                                       accounts, twice): reopened from the
//                                       record as 恢复 does, beside the same windows opened by
//                                       hand (each sidebar item clicked, a raw button press on its
//                                       place, as soon as the window is there), taking turns; from
//                                       the first window's creation to the last tab's load event
// Medians of N runs (3 and 5). Unsandboxed web processes, as in the display tests.
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/app/process_pss.h"
#include "platform/skin/paint_manager_ui.h"
#include "src/browser/browser_event_router.h"
#include "src/browser/game_window_registry.h"
#include "src/data/data_directory.h"
#include "src/data/trumpet_store.h"
#include "src/ui/cef_game_wnd.h"
#include "tests/support/display/loopback_server.h"
#include "tests/support/display/main_loop.h"
#include "tests/support/display/test_engine.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using kelvo::test::LoopbackServer;
using kelvo::test::Response;
using kelvo::test::RunFor;
using kelvo::test::WaitFor;

// A game page that keeps a little of what games keep: a canvas drawn into and some script data.
const char kGamePage[] =
    "<html><head><script>document.title = 'game';"
    "window.state = Array.from({length: 20000}, (_, i) => ({i, name: 'unit' + i}));"
    "addEventListener('load', () => { const c = document.getElementById('c').getContext('2d');"
    " for (let i = 0; i < 200; ++i) { c.fillStyle = `hsl(${i}, 70%, 50%)`;"
    " c.fillRect(i * 4, i * 2, 60, 60); } fetch('/loaded/' + Date.now()); });"
    "</script></head><body style='margin:0'><canvas id='c' width='1024' height='640'></canvas>"
    "</body></html>";
constexpr int kAccounts = 10;
constexpr auto kSettle = std::chrono::seconds(3);

double Median(std::vector<double> values) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

class Bench {
 public:
  Bench() {
    server_.Serve("/game", Response::Html(kGamePage));
    CPaintManagerUI::SetResourcePath(KELVO_SKIN_DIR);
    kelvo::TrumpetStore::SeedTrumpetList();
    while (static_cast<int>(kelvo::TrumpetStore::ListTrumpets().size()) < kAccounts)
      kelvo::TrumpetStore::AppendNewDefaultTrumpet();
    CBrowserEventRouter::Get().SetCurrentTabSet(&main_set_);
  }
  ~Bench() { CBrowserEventRouter::Get().RemoveTabSet(&main_set_); }

  std::size_t Loads() {
    std::size_t n = 0;
    for (const std::string& path : server_.Requests())
      n += path.starts_with("/loaded/") ? 1 : 0;
    return n;
  }

  // A game window as the lobby opens one (its first tab on the shared storage), not run modal.
  CCefGameWnd& Open(const kelvo::SessionWindow* restored = nullptr,
                    std::function<void()> done = nullptr) {
    windows_.push_back(std::make_unique<CCefGameWnd>(&registry_, -1));
    CCefGameWnd& window = *windows_.back();
    registry_.AddGameWnd(&window);
    window.SetGameUrl(CDuiString::FromUtf8(server_.Url("/game")));
    if (restored != nullptr)
      window.SetRestoredSession(*restored, std::move(done));
    window.Create(nullptr, u"Kelvo游戏盒子", CCefGameWnd::kStyle, CCefGameWnd::kExStyle);
    return window;
  }

  // Presses the button on account `id`'s sidebar item, as the player's click reaches it.
  static void ClickItem(CCefGameWnd& window, int id) {
    CControlUI* item =
        window.GetPaintManager().FindControl(CDuiString::FromUtf8(std::to_string(id)));
    if (item == nullptr)
      return;
    const RECT& pos = item->GetPos();
    SendMessageW(window.GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON,
                 MAKELPARAM(pos.left + 40, (pos.top + pos.bottom) / 2));
  }

  void CloseAll() {
    for (auto& window : windows_) {
      if (IsWindow(window->GetHWND()))
        window->CloseWindow();
    }
    WaitFor([&] {
      return std::none_of(windows_.begin(), windows_.end(),
                          [](const auto& w) { return IsWindow(w->GetHWND()); });
    });
    RunFor(1000);
    windows_.clear();
    std::error_code ignored;
    fs::remove_all(kelvo::GetDataDirectory() + "/cacheData", ignored);
  }

  long SettledPss() {
    RunFor(static_cast<int>(std::chrono::milliseconds(kSettle).count()));
    std::vector<double> readings;
    for (int i = 0; i < 3; ++i) {
      if (i > 0)
        RunFor(500);
      readings.push_back(static_cast<double>(kelvo::bench::TreePssKib(getpid())));
    }
    return static_cast<long>(Median(readings));
  }

  LoopbackServer server_;
  CGameWindowRegistry registry_;
  GameTabSet main_set_;
  std::vector<std::unique_ptr<CCefGameWnd>> windows_;
};

int RunMemory(Bench& bench, int runs) {
  std::vector<double> one, awake, asleep;
  for (int run = 0; run < runs; ++run) {
    const std::size_t base = bench.Loads();
    CCefGameWnd& window = bench.Open();
    GameTabSet& tabs = window.GetTabSet();
    if (!WaitFor([&] { return bench.Loads() == base + 1; }, 60000))
      return std::fprintf(stderr, "the first tab never loaded\n"), 1;
    dynamic_cast<CTrumpetCtrl*>(window.GetPaintManager().FindControl(u"1"))->ShowOpened(false);
    if (!WaitFor([&] { return bench.Loads() == base + 2; }, 60000))
      return std::fprintf(stderr, "account 1 never loaded\n"), 1;
    one.push_back(static_cast<double>(bench.SettledPss()));
    for (int id = 2; id <= kAccounts; ++id) {
      dynamic_cast<CTrumpetCtrl*>(
          window.GetPaintManager().FindControl(CDuiString::FromUtf8(std::to_string(id))))
          ->ShowOpened(false);
      if (!WaitFor([&] { return bench.Loads() == base + 1 + static_cast<std::size_t>(id); }, 60000))
        return std::fprintf(stderr, "account %d never loaded\n", id), 1;
    }
    awake.push_back(static_cast<double>(bench.SettledPss()));
    const std::size_t before = kelvo::bench::TreeProcesses(getpid()).size();
    // Every account tab but the one shown (the last opened) goes to sleep.
    int slept = 0;
    for (int i = 1; i < tabs.GetTabButtonCount() - 1; ++i)
      slept += tabs.SleepTab(tabs.GetTabOption(i)->GetTabTag().browser_id) ? 1 : 0;
    if (slept != kAccounts - 1 ||
        !WaitFor(
            [&] {
              return kelvo::bench::TreeProcesses(getpid()).size() + (kAccounts - 1) <= before;
            },
            60000)) {
      return std::fprintf(stderr, "the sleeping tabs' processes did not go (%d slept)\n", slept), 1;
    }
    asleep.push_back(static_cast<double>(bench.SettledPss()));
    std::fprintf(stderr, "run %d: %ld / %ld / %ld KiB\n", run + 1, static_cast<long>(one.back()),
                 static_cast<long>(awake.back()), static_cast<long>(asleep.back()));
    bench.CloseAll();
  }
  const double m1 = Median(one) / 1024, m10 = Median(awake) / 1024, m9 = Median(asleep) / 1024;
  std::printf("PSS of the program and all its processes (median of %d runs):\n", runs);
  std::printf("  first tab + 1 account tab            %8.1f MiB\n", m1);
  std::printf("  first tab + 10 account tabs, awake   %8.1f MiB\n", m10);
  std::printf("  the same, 9 of them asleep           %8.1f MiB\n", m9);
  std::printf("  each awake account tab               %8.1f MiB\n", (m10 - m1) / (kAccounts - 1));
  std::printf("  each sleeping account tab            %8.1f MiB   (goal: at most 5 MiB)\n",
              (m9 - m1) / (kAccounts - 1));
  return 0;
}

int RunReopen(Bench& bench, int runs) {
  const std::string url = bench.server_.Url("/game");
  const std::vector<kelvo::SessionWindow> record = {
      {url, 0, 0, 0, 0, true, {-1, 1, 2, 3, 4}},
      {url, 0, 0, 0, 0, true, {-1, 5, 6, 7, 8}},
  };
  std::vector<double> restored, by_hand;
  for (int run = 0; run < runs; ++run) {
    for (const bool restore : {true, false}) {
      const std::size_t base = bench.Loads();
      const auto start = Clock::now();
      if (restore) {
        bench.registry_.SetSessionRecording(false);
        bench.Open(&record[0], [&] {
          bench.Open(&record[1], [&] { bench.registry_.SetSessionRecording(true); });
        });
      } else {
        for (const kelvo::SessionWindow& w : record) {
          CCefGameWnd& window = bench.Open();
          // The player clicks once the sidebar is there to click.
          CControlUI* last = window.GetPaintManager().FindControl(
              CDuiString::FromUtf8(std::to_string(w.tabs.back())));
          WaitFor([&] { return last != nullptr && !IsRectEmpty(&last->GetPos()); }, 10000);
          for (std::size_t i = 1; i < w.tabs.size(); ++i)
            Bench::ClickItem(window, w.tabs[i]);
        }
      }
      if (!WaitFor([&] { return bench.Loads() == base + 10; }, 120000))
        return std::fprintf(stderr, "not every tab loaded (%s)\n", restore ? "恢复" : "by hand"), 1;
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      (restore ? restored : by_hand).push_back(ms);
      std::fprintf(stderr, "run %d %s: %.0f ms\n", run + 1, restore ? "restore" : "by hand", ms);
      bench.CloseAll();
    }
  }
  std::printf("Two game windows, 10 tabs in all, to the last tab's load event (median of %d):\n",
              runs);
  std::printf("  reopened from the record (恢复)   %8.0f ms\n", Median(restored));
  std::printf("  opened by hand (scripted clicks) %8.0f ms\n", Median(by_hand));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  int runs = mode == "memory" ? 3 : 5;
  for (int i = 2; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--runs")
      runs = std::max(1, std::atoi(argv[i + 1]));
  }
  if (mode != "memory" && mode != "reopen") {
    std::fprintf(stderr, "usage: tab_sleep_bench memory|reopen [--runs N]\n");
    return 2;
  }
  kelvo::test::TestEngine engine("kelvo-tab-sleep-bench");
  if (!engine.started())
    return 1;
  Bench bench;
  return mode == "memory" ? RunMemory(bench, runs) : RunReopen(bench, runs);
}
