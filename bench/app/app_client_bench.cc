// The client's game windows beside WebKitGTK used directly (bare_tabs_webkit), in one run, the two
// programs taking turns so that the machine's load weighs on both alike. Both load the same pages
// from the demo site on LobbyHost (bench/app/pages), with empty HOME and XDG folders.
//   app_client_bench popup [--runs N]    from the lobby page's window.open to the game tab's load
//                                        event, as the pages measure it (median of N cold starts)
//   app_client_bench memory [--runs N]   PSS of the program and every process it started, with
//                                        the lobby, then the game window's first tab, then 1, 2
//                                        and 4 account tabs (median of N runs per step)
//   app_client_bench start [--runs N]    from exec to the main window's first map (X MapNotify),
//                                        to the lobby's load event, the CPU of the whole process
//                                        tree until then, the popup to the game tab's load, and
//                                        a popup of that game page to its new tab's load
//   app_client_bench fps [--runs N]      a canvas game's frames per second in the game tab, as the
//                                        page counts them over 5 s (median of N runs)
//   app_client_bench idle [--runs N] [--seconds S] [--demo-lobby]
//                                        CPU and wakeups (voluntary context switches) per kind of
//                                        process over S (60) seconds with the lobby open and quiet:
//                                        a page that asks for nothing once loaded, or with
//                                        --demo-lobby the demo site's lobby as it stands
// KELVO_BENCH_CLIENT and KELVO_BENCH_BARE in the environment name other executables to run in
// their place (an earlier build, or a wrapper that profiles them).
//     --detail      each step's processes with their PSS on standard error
//     --shots DIR   a screenshot of the display at each step of a memory run
// The client's account tabs come from its "添加小号" button (xdotool clicks it; each click opens
// the next account of the sidebar in its own storage); the bare program adds one per line on its
// standard input.
// Needs a display (bench/app/run-client-bench gives it one).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "bench/app/map_watch.h"
#include "bench/app/process_activity.h"
#include "bench/app/process_pss.h"
#include "build_settings.h"
#include "tools/demo-site/demo_pki.h"
#include "tools/demo-site/demo_site_server.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr auto kLoadLimit = seconds(60);
// Long enough for the web processes to finish what a load leaves them (layout, caches, the
// network process's writes) so that the reading is not of a moment in the middle of it.
constexpr auto kSettle = seconds(3);
constexpr int kPssSamples = 3;
constexpr auto kPssInterval = milliseconds(500);
constexpr char kGameWindowTitle[] = "Kelvo游戏盒子";
// The "添加小号" button: the bottom 35 pixels of the 230-pixel sidebar, one pixel in.
constexpr int kAddAccountX = 116;
constexpr int kAddAccountFromBottom = 18;

enum class Program { kClient, kBare };
const char* NameOf(Program program) {
  return program == Program::kClient ? "client" : "bare-webkit";
}

bool IsPath(const kelvo::demo::DemoRequest& r, const std::string& prefix) {
  return r.method == "GET" && r.path.starts_with(prefix);
}

double Median(std::vector<double> values) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

std::string Capture(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::array<char, 256> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe) != nullptr)
      out += buffer.data();
    pclose(pipe);
  }
  return out;
}

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

// The largest mapped window with the game window's title (the lobby's window has it too).
std::optional<Geometry> GameWindowGeometry() {
  const std::string ids =
      Capture(std::string("xdotool search --onlyvisible --name '^") + kGameWindowTitle + "$'");
  std::optional<Geometry> best;
  std::size_t start = 0;
  while (start < ids.size()) {
    std::size_t end = ids.find('\n', start);
    if (end == std::string::npos)
      end = ids.size();
    const std::string id = ids.substr(start, end - start);
    start = end + 1;
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos)
      continue;
    Geometry g;
    const std::string shell = Capture("xdotool getwindowgeometry --shell " + id);
    std::sscanf(shell.c_str(), "WINDOW=%*d X=%d Y=%d WIDTH=%d HEIGHT=%d", &g.x, &g.y, &g.width,
                &g.height);
    if (!best || g.width * g.height > best->width * best->height)
      best = g;
  }
  return best;
}

class Bench {
 public:
  // `lobby`: the page the lobby address serves; "" for the measuring lobby, "quiet" for one that
  // asks for nothing once loaded, "demo" for the demo site's own lobby.
  explicit Bench(std::string lobby = "") : lobby_(std::move(lobby)) {}

  bool Start() {
    std::string error;
    const auto ca = kelvo::demo::CertificateAuthority::LoadOrCreate(KELVO_BENCH_CA_DIR, &error);
    if (!ca || !kelvo::demo::WriteCaBundle(KELVO_BENCH_CA_BUNDLE, ca->CertificatePem())) {
      std::fprintf(stderr, "app_client_bench: no authority: %s\n", error.c_str());
      return false;
    }
    char pattern[] = "/tmp/kelvo-client-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
      return false;
    work_ = pattern;
    if (lobby_ == "demo") {
      fs::copy(KELVO_DEMO_SITE_ROOT, work_ + "/pages", fs::copy_options::recursive);
    } else {
      fs::copy(KELVO_BENCH_PAGES, work_ + "/pages", fs::copy_options::recursive);
      if (lobby_ == "quiet")
        fs::copy_file(work_ + "/pages/veduz/quiet.html", work_ + "/pages/veduz/index.html",
                      fs::copy_options::overwrite_existing);
    }

    const std::string host = kelvo::settings::LobbyHost;
    const auto colon = host.rfind(':');
    kelvo::demo::DemoSiteServer::Options options;
    options.address = host.substr(0, colon);
    options.port = static_cast<std::uint16_t>(std::stoi(host.substr(colon + 1)));
    options.root = work_ + "/pages";
    options.identity = ca->IssueServerIdentity(options.address, 2);
    certificate_ = work_ + "/server.pem";
    std::ofstream(certificate_) << options.identity.certificate_pem;
    url_ = "https://" + host + "/veduz/index.html#/index";
    site_.emplace(options);
    if (!site_->Start(&error)) {
      std::fprintf(stderr, "app_client_bench: cannot serve %s: %s\n", host.c_str(), error.c_str());
      return false;
    }
    return true;
  }

  ~Bench() {
    Stop();
    if (site_)
      site_->Stop();
    std::error_code ignored;
    if (!work_.empty())
      fs::remove_all(work_, ignored);
  }

  void Launch(Program program) {
    Stop();
    fs::remove(work_ + "/pages/veduz/go");
    fs::remove(work_ + "/pages/veduz/tabgo");
    home_ = work_ + "/home";
    std::error_code ignored;
    fs::remove_all(home_, ignored);
    for (const char* folder : {"data", "config", "cache", "bare"})
      fs::create_directories(home_ + "/" + folder);
    ready_base_ = Count("/veduz/ready");
    loaded_base_ = Count("/veduz/loaded/");
    fps_base_ = Count("/veduz/fps/");
    program_ = program;
    launched_ = std::chrono::steady_clock::now();
    launched_epoch_ms_ = std::chrono::duration_cast<milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    int input[2] = {-1, -1};
    if (pipe2(input, O_CLOEXEC) != 0)
      return;
    child_ = fork();
    if (child_ == 0) {
      setpgid(0, 0);
      dup2(input[0], STDIN_FILENO);
      setenv("HOME", home_.c_str(), 1);
      setenv("XDG_DATA_HOME", (home_ + "/data").c_str(), 1);
      setenv("XDG_CONFIG_HOME", (home_ + "/config").c_str(), 1);
      setenv("XDG_CACHE_HOME", (home_ + "/cache").c_str(), 1);
      if (program == Program::kClient) {
        // KELVO_BENCH_CLIENT in the environment: another build of the client (a copy of an
        // earlier bin folder, say), to set beside this one.
        const char* client = std::getenv("KELVO_BENCH_CLIENT");
        if (client == nullptr || *client == '\0')
          client = KELVO_BENCH_CLIENT;
        execl(client, client, static_cast<char*>(nullptr));
      } else {
        const char* bare = std::getenv("KELVO_BENCH_BARE");
        if (bare == nullptr || *bare == '\0')
          bare = KELVO_BENCH_BARE;
        execl(bare, bare, url_.c_str(), certificate_.c_str(), (home_ + "/bare").c_str(),
              static_cast<char*>(nullptr));
      }
      _exit(127);
    }
    setpgid(child_, child_);
    close(input[0]);
    input_ = input[1];
  }

  void Stop() {
    if (input_ >= 0)
      close(std::exchange(input_, -1));
    if (child_ <= 0)
      return;
    kill(-child_, SIGKILL);
    waitpid(child_, nullptr, 0);
    child_ = -1;
  }

  bool WaitForLobby() { return WaitFor("/veduz/ready", ready_base_ + 1); }

  // Milliseconds from the program's start to the lobby page's load event, as the site saw it.
  long LobbyLoadedMs() const {
    std::size_t seen = 0;
    for (const auto& r : site_->Requests()) {
      if (IsPath(r, "/veduz/ready") && ++seen == ready_base_ + 1)
        return static_cast<long>(r.time_ms - launched_epoch_ms_);
    }
    return -1;
  }
  std::chrono::steady_clock::time_point launched() const { return launched_; }
  pid_t child() const { return child_; }

  // Lets the lobby page open its game; true once the game tab loaded. `ms`: what the game page
  // measured from the popup request to its load event; `navigation_ms`: of them, until its
  // navigation started. `game`: "go" for the plain game page, "tab" for the one that opens a
  // popup of its own when told (OpenTabPopup), "canvas" for the canvas game.
  bool OpenGame(long* ms, long* navigation_ms, const char* game = "go") {
    std::ofstream(work_ + "/pages/veduz/go") << game;
    if (!WaitFor("/veduz/loaded/", loaded_base_ + 1))
      return false;
    LastLoaded(ms, navigation_ms);
    return true;
  }

  // Lets the game page (OpenGame with "tab") ask for a popup, which the game window opens as a new
  // tab; true once that tab loaded. `ms`: from the game page's popup request to the new tab's load
  // event.
  bool OpenTabPopup(long* ms) {
    std::ofstream(work_ + "/pages/veduz/tabgo") << "go";
    if (!WaitFor("/veduz/loaded/", loaded_base_ + 2))
      return false;
    long ignored = 0;
    LastLoaded(ms, &ignored);
    return true;
  }

  // The canvas game's frames per second (OpenGame with "canvas"), once it counted them; -1 when
  // it never said.
  double CanvasFps() const {
    if (!WaitFor("/veduz/fps/", fps_base_ + 1))
      return -1;
    double fps = -1;
    for (const auto& r : site_->Requests()) {
      if (IsPath(r, "/veduz/fps/"))
        fps = std::strtod(r.path.c_str() + std::string("/veduz/fps/").size(), nullptr) / 10;
    }
    return fps;
  }

  // One more account tab; true once it loaded. `tabs`: the game window's tabs before it.
  bool AddAccountTab(int tabs) {
    if (program_ == Program::kBare) {
      if (write(input_, "\n", 1) != 1)
        return false;
    } else {
      const auto window = GameWindowGeometry();
      if (!window)
        return false;
      const std::string click =
          "xdotool mousemove " + std::to_string(window->x + kAddAccountX) + " " +
          std::to_string(window->y + window->height - kAddAccountFromBottom) + " click 1";
      if (std::system(click.c_str()) != 0)
        return false;
    }
    return WaitFor("/veduz/loaded/", loaded_base_ + tabs + 1);
  }

  // The program's memory once a step settled, the median of a few readings. `label` names the
  // step in the per-process listing and the screenshot, when asked for.
  kelvo::bench::TreeTotal SettledMemory(const std::string& label) {
    std::this_thread::sleep_for(kSettle);
    std::vector<double> pss;
    std::vector<double> anon;
    for (int i = 0; i < kPssSamples; ++i) {
      if (i > 0)
        std::this_thread::sleep_for(kPssInterval);
      const auto total = kelvo::bench::TreePssTotal(child_);
      pss.push_back(static_cast<double>(total.pss_kib));
      anon.push_back(static_cast<double>(total.anon_kib));
    }
    if (detail_) {
      std::fprintf(stderr, "%s, %s (PSS, anonymous and shared memory):\n", NameOf(program_),
                   label.c_str());
      for (const auto& process : kelvo::bench::TreePss(child_))
        std::fprintf(stderr, "  %7d %-16s %8ld KiB %8ld KiB\n", process.pid, process.name.c_str(),
                     process.pss_kib, process.anon_kib);
    }
    if (!shots_.empty()) {
      const std::string file = shots_ + "/" + NameOf(program_) + "-" + label + ".png";
      const std::string shot = "import -window root '" + file + "'";
      if (std::system(shot.c_str()) != 0)
        std::fprintf(stderr, "app_client_bench: no screenshot %s\n", file.c_str());
    }
    return {static_cast<long>(Median(pss)), static_cast<long>(Median(anon))};
  }

  void ShowDetail(bool detail, std::string shots) {
    detail_ = detail;
    shots_ = std::move(shots);
  }

 private:
  // The figures of the latest /veduz/loaded/MS/NAVIGATION the site saw.
  void LastLoaded(long* ms, long* navigation_ms) const {
    for (const auto& r : site_->Requests()) {
      if (!IsPath(r, "/veduz/loaded/"))
        continue;
      char* rest = nullptr;
      *ms = std::strtol(r.path.c_str() + std::string("/veduz/loaded/").size(), &rest, 10);
      *navigation_ms = *rest == '/' ? std::strtol(rest + 1, nullptr, 10) : -1;
    }
  }
  std::size_t Count(const std::string& prefix) const {
    std::size_t n = 0;
    for (const auto& r : site_->Requests())
      n += IsPath(r, prefix) ? 1 : 0;
    return n;
  }
  bool WaitFor(const std::string& prefix, std::size_t total) const {
    return site_->WaitFor([&](const kelvo::demo::DemoRequest& r) { return IsPath(r, prefix); },
                          total, kLoadLimit);
  }

  std::string lobby_;
  std::optional<kelvo::demo::DemoSiteServer> site_;
  std::chrono::steady_clock::time_point launched_;
  std::int64_t launched_epoch_ms_ = 0;
  std::string work_;
  std::string home_;
  std::string certificate_;
  std::string url_;
  Program program_ = Program::kClient;
  pid_t child_ = -1;
  int input_ = -1;  // the bare program's standard input
  bool detail_ = false;
  std::string shots_;
  std::size_t ready_base_ = 0;
  std::size_t loaded_base_ = 0;
  std::size_t fps_base_ = 0;
};

constexpr std::array<Program, 2> kPrograms{Program::kClient, Program::kBare};

int RunPopup(Bench& bench, int runs) {
  std::array<std::vector<double>, 2> ms;
  std::array<std::vector<double>, 2> navigation;
  for (int run = 0; run < runs; ++run) {
    for (std::size_t p = 0; p < kPrograms.size(); ++p) {
      bench.Launch(kPrograms[p]);
      long took = -1;
      long started = -1;
      if (!bench.WaitForLobby()) {
        std::fprintf(stderr, "%s: the lobby never loaded\n", NameOf(kPrograms[p]));
        return 1;
      }
      // The lobby's own start is over before the game is asked for.
      std::this_thread::sleep_for(seconds(1));
      if (!bench.OpenGame(&took, &started) || took < 0) {
        std::fprintf(stderr, "%s: the game tab never loaded\n", NameOf(kPrograms[p]));
        return 1;
      }
      bench.Stop();
      ms[p].push_back(static_cast<double>(took));
      navigation[p].push_back(static_cast<double>(started));
      std::printf("run %d %-12s popup to game load %ld ms (navigation started at %ld ms)\n",
                  run + 1, NameOf(kPrograms[p]), took, started);
      std::fflush(stdout);
    }
  }
  const double client = Median(ms[0]);
  const double bare = Median(ms[1]);
  std::printf(
      "popup to game tab load, median of %d: client %.0f ms, bare-webkit %.0f ms, "
      "ratio %.2f\n",
      runs, client, bare, bare > 0 ? client / bare : 0.0);
  std::printf(
      "  of which until the game page's navigation started: client %.0f ms, "
      "bare-webkit %.0f ms\n",
      Median(navigation[0]), Median(navigation[1]));
  return 0;
}

void PrintRatio(const char* label, const char* unit, double client, double bare) {
  std::printf("%-40s %10.0f %s %10.0f %s %7.2f\n", label, client, unit, bare, unit,
              bare > 0 ? client / bare : 0.0);
}

// One cold start after another, the sides alternating: the start's figures, then the popup.
int RunStart(Bench& bench, int runs) {
  kelvo::bench::MapWatch watch;
  if (!watch.Start()) {
    std::fprintf(stderr, "app_client_bench: no display\n");
    return 1;
  }
  // Per program: first map, lobby load event (ms), CPU until then (ms), popup to game tab (ms),
  // the game page's popup to its new tab (ms).
  std::array<std::array<std::vector<double>, 5>, 2> figures;
  for (int run = 0; run < runs; ++run) {
    for (std::size_t p = 0; p < kPrograms.size(); ++p) {
      watch.Arm();
      bench.Launch(kPrograms[p]);
      if (!bench.WaitForLobby()) {
        std::fprintf(stderr, "%s: the lobby never loaded\n", NameOf(kPrograms[p]));
        return 1;
      }
      const double cpu_ms = kelvo::bench::TreeCpuSeconds(bench.child()) * 1000;
      const long loaded = bench.LobbyLoadedMs();
      const auto mapped = watch.FirstMap();
      const double map_ms =
          mapped ? std::chrono::duration<double, std::milli>(*mapped - bench.launched()).count()
                 : -1;
      std::this_thread::sleep_for(seconds(1));
      long took = -1;
      long started = -1;
      if (!bench.OpenGame(&took, &started, "tab") || took < 0) {
        std::fprintf(stderr, "%s: the game tab never loaded\n", NameOf(kPrograms[p]));
        return 1;
      }
      // The game tab's own start is over before its page asks for a popup.
      std::this_thread::sleep_for(seconds(1));
      long tab_took = -1;
      if (!bench.OpenTabPopup(&tab_took) || tab_took < 0) {
        std::fprintf(stderr, "%s: the game page's popup never loaded\n", NameOf(kPrograms[p]));
        return 1;
      }
      bench.Stop();
      const std::array<double, 5> run_figures{map_ms, static_cast<double>(loaded), cpu_ms,
                                              static_cast<double>(took),
                                              static_cast<double>(tab_took)};
      for (std::size_t f = 0; f < run_figures.size(); ++f)
        figures[p][f].push_back(run_figures[f]);
      std::printf(
          "run %d %-12s first map %.0f ms, lobby load %ld ms, CPU %.0f ms, popup to game tab "
          "%ld ms, game page's popup to its tab %ld ms\n",
          run + 1, NameOf(kPrograms[p]), map_ms, loaded, cpu_ms, took, tab_took);
      std::fflush(stdout);
    }
  }
  std::printf("\nstart, median of %d runs%32s %13s %7s\n", runs, "client", "bare-webkit", "ratio");
  const std::array<const char*, 5> labels{
      "exec to main window first mapped", "exec to the lobby's load event",
      "CPU of that start (process tree)", "lobby popup to game tab load event",
      "game page's popup to its new tab's load"};
  for (std::size_t f = 0; f < labels.size(); ++f)
    PrintRatio(labels[f], "ms", Median(figures[0][f]), Median(figures[1][f]));
  return 0;
}

// A canvas game in the game tab: the frames per second its page counts.
int RunFps(Bench& bench, int runs) {
  std::array<std::vector<double>, 2> fps;
  for (int run = 0; run < runs; ++run) {
    for (std::size_t p = 0; p < kPrograms.size(); ++p) {
      bench.Launch(kPrograms[p]);
      if (!bench.WaitForLobby()) {
        std::fprintf(stderr, "%s: the lobby never loaded\n", NameOf(kPrograms[p]));
        return 1;
      }
      std::this_thread::sleep_for(seconds(1));
      long ignored = 0;
      if (!bench.OpenGame(&ignored, &ignored, "canvas")) {
        std::fprintf(stderr, "%s: the canvas game never loaded\n", NameOf(kPrograms[p]));
        return 1;
      }
      const double counted = bench.CanvasFps();
      bench.Stop();
      if (counted < 0) {
        std::fprintf(stderr, "%s: the canvas game counted no frames\n", NameOf(kPrograms[p]));
        return 1;
      }
      fps[p].push_back(counted);
      std::printf("run %d %-12s canvas game %.1f frames per second\n", run + 1,
                  NameOf(kPrograms[p]), counted);
      std::fflush(stdout);
    }
  }
  std::printf("\nfps, median of %d runs%32s %13s %7s\n", runs, "client", "bare-webkit", "ratio");
  std::printf("%-40s %10.1f    %10.1f    %7.2f\n", "canvas game, frames per second", Median(fps[0]),
              Median(fps[1]), Median(fps[1]) > 0 ? Median(fps[0]) / Median(fps[1]) : 0.0);
  return 0;
}

// The lobby left alone: what each kind of process does over `idle_seconds`.
int RunIdle(Bench& bench, int runs, int idle_seconds) {
  constexpr std::array<const char*, 4> kKinds{"program", "web", "network", "other"};
  // Per program and kind: CPU ms and wakeups over the runs.
  std::array<std::map<std::string, std::vector<double>>, 2> cpu;
  std::array<std::map<std::string, std::vector<double>>, 2> wakeups;
  for (int run = 0; run < runs; ++run) {
    for (std::size_t p = 0; p < kPrograms.size(); ++p) {
      bench.Launch(kPrograms[p]);
      if (!bench.WaitForLobby()) {
        std::fprintf(stderr, "%s: the lobby never loaded\n", NameOf(kPrograms[p]));
        return 1;
      }
      std::this_thread::sleep_for(kSettle + seconds(2));
      const auto before = kelvo::bench::TreeActivity(bench.child());
      std::this_thread::sleep_for(seconds(idle_seconds));
      const pid_t root = bench.child();
      const auto after = kelvo::bench::TreeActivity(root);
      bench.Stop();
      const auto kinds = kelvo::bench::ActivityBetween(before, after, root);
      std::printf("run %d %-12s idle %d s:", run + 1, NameOf(kPrograms[p]), idle_seconds);
      double total_cpu = 0;
      double total_wakeups = 0;
      for (const char* kind : kKinds) {
        const auto found = kinds.find(kind);
        const double ms = found != kinds.end() ? found->second.cpu_seconds * 1000 : 0;
        const double w = found != kinds.end() ? static_cast<double>(found->second.wakeups) : 0;
        cpu[p][kind].push_back(ms);
        wakeups[p][kind].push_back(w);
        total_cpu += ms;
        total_wakeups += w;
        std::printf(" %s %.0f ms/%.0f", kind, ms, w);
      }
      cpu[p]["all"].push_back(total_cpu);
      wakeups[p]["all"].push_back(total_wakeups);
      std::printf("\n");
      std::fflush(stdout);
    }
  }
  std::printf("\nidle %d s, median of %d runs%24s %13s %7s\n", idle_seconds, runs, "client",
              "bare-webkit", "ratio");
  for (const char* kind : {"program", "web", "network", "other", "all"}) {
    PrintRatio((std::string("CPU, ") + kind).c_str(), "ms", Median(cpu[0][kind]),
               Median(cpu[1][kind]));
    PrintRatio((std::string("wakeups, ") + kind).c_str(), "  ", Median(wakeups[0][kind]),
               Median(wakeups[1][kind]));
  }
  return 0;
}

// The steps a memory run reads, in order.
constexpr std::array<const char*, 5> kSteps{"lobby", "lobby + first game tab", "+1 account tab",
                                            "+2 account tabs", "+4 account tabs"};
constexpr std::array<const char*, 5> kStepLabels{"lobby", "first-tab", "1-account", "2-accounts",
                                                 "4-accounts"};
// KiB over the runs, per program and step.
using StepReadings = std::array<std::array<std::vector<double>, kSteps.size()>, 2>;

void PrintMemory(const char* title, const StepReadings& kib) {
  std::printf("\n%s, median of %zu runs (MiB)\n", title, kib[0][0].size());
  std::printf("%-24s %12s %12s %7s\n", "", "client", "bare-webkit", "ratio");
  for (std::size_t s = 0; s < kSteps.size(); ++s) {
    const double client = Median(kib[0][s]) / 1024.0;
    const double bare = Median(kib[1][s]) / 1024.0;
    std::printf("%-24s %12.1f %12.1f %7.2f\n", kSteps[s], client, bare, client / bare);
  }
  // Each run's own difference, then the median over runs: a run's steps share its noise.
  auto cost = [&](std::size_t p, std::size_t from, std::size_t to, double tabs) {
    std::vector<double> diffs;
    for (std::size_t r = 0; r < kib[p][from].size(); ++r)
      diffs.push_back((kib[p][to][r] - kib[p][from][r]) / tabs / 1024.0);
    return Median(diffs);
  };
  const std::array<std::tuple<const char*, std::size_t, std::size_t, double>, 3> steps{{
      {"game window, first tab", 0, 1, 1.0},
      {"first account tab", 1, 2, 1.0},
      {"each extra account tab", 2, 4, 3.0},
  }};
  for (const auto& [label, from, to, tabs] : steps) {
    const double client = cost(0, from, to, tabs);
    const double bare = cost(1, from, to, tabs);
    std::printf("cost: %-18s %12.1f %12.1f %7.2f\n", label, client, bare,
                bare > 0 ? client / bare : 0.0);
  }
}

int RunMemory(Bench& bench, int runs) {
  StepReadings pss;
  StepReadings anon;
  for (int run = 0; run < runs; ++run) {
    for (std::size_t p = 0; p < kPrograms.size(); ++p) {
      const char* name = NameOf(kPrograms[p]);
      bench.Launch(kPrograms[p]);
      if (!bench.WaitForLobby()) {
        std::fprintf(stderr, "%s: the lobby never loaded\n", name);
        return 1;
      }
      std::array<kelvo::bench::TreeTotal, kSteps.size()> step{};
      step[0] = bench.SettledMemory(kStepLabels[0]);
      long ignored = 0;
      if (!bench.OpenGame(&ignored, &ignored)) {
        std::fprintf(stderr, "%s: the game tab never loaded\n", name);
        return 1;
      }
      step[1] = bench.SettledMemory(kStepLabels[1]);
      // Steps 2, 3 and 4 read 1, 2 and 4 account tabs.
      for (int accounts = 1, next = 2; accounts <= 4; ++accounts) {
        if (!bench.AddAccountTab(accounts)) {
          std::fprintf(stderr, "%s: account tab %d never loaded\n", name, accounts);
          return 1;
        }
        if (accounts != 3) {
          step[next] = bench.SettledMemory(kStepLabels[next]);
          ++next;
        }
      }
      bench.Stop();
      std::printf("run %d %-12s KiB, PSS / anonymous and shared:", run + 1, name);
      for (std::size_t s = 0; s < kSteps.size(); ++s) {
        pss[p][s].push_back(static_cast<double>(step[s].pss_kib));
        anon[p][s].push_back(static_cast<double>(step[s].anon_kib));
        std::printf(" %ld/%ld", step[s].pss_kib, step[s].anon_kib);
      }
      std::printf("\n");
      std::fflush(stdout);
    }
  }
  PrintMemory("PSS of the program and all its processes", pss);
  PrintMemory(
      "Its anonymous and shared memory alone (Pss_Anon + Pss_Shmem: the library pages whose "
      "share moves with what else runs on the machine left out)",
      anon);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode;
  int runs = 0;
  bool detail = false;
  std::string shots;
  int idle_seconds = 60;
  bool demo_lobby = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc)
      runs = std::atoi(argv[++i]);
    else if (arg == "--detail")
      detail = true;
    else if (arg == "--shots" && i + 1 < argc)
      shots = argv[++i];
    else if (arg == "--seconds" && i + 1 < argc)
      idle_seconds = std::atoi(argv[++i]);
    else if (arg == "--demo-lobby")
      demo_lobby = true;
    else
      mode = arg;
  }
  const bool known =
      mode == "popup" || mode == "memory" || mode == "start" || mode == "idle" || mode == "fps";
  if (!known || runs < 0 || idle_seconds <= 0) {
    std::fprintf(stderr,
                 "usage: app_client_bench popup|memory|start|idle|fps [--runs N] [--detail] "
                 "[--shots DIR] [--seconds S] [--demo-lobby]\n");
    return 2;
  }
  if (runs == 0)
    runs = mode == "popup" || mode == "start" ? 10 : 3;
  // A bare program that is gone must not end the measuring program through its closed input.
  signal(SIGPIPE, SIG_IGN);
  Bench bench(mode != "idle" ? "" : demo_lobby ? "demo" : "quiet");
  if (!bench.Start())
    return 1;
  bench.ShowDetail(detail, shots);
  if (mode == "start")
    return RunStart(bench, runs);
  if (mode == "idle")
    return RunIdle(bench, runs, idle_seconds);
  if (mode == "fps")
    return RunFps(bench, runs);
  return mode == "popup" ? RunPopup(bench, runs) : RunMemory(bench, runs);
}
