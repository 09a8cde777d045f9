// Page bridge benchmarks on a trusted page (the portal's host, served over loopback HTTPS with a
// CA of the run's own) through the client's renderer application and browser-side handler, each
// beside its baseline in the same run:
//  - window.loaddata("bench-key") on a small record in a private data folder, calls per second
//    measured inside the page, beside open/read/close of the same file here, and beside two native
//    functions of the page's renderer that do no work (one answers nothing, one the record's text
//    from memory), which is what the engine's binding alone costs per call, beside the same C
//    read run inside the page's process, the client's record read run there without the page,
//    and a native function doing one plain C read per call from the page (the least a page
//    function reading the file can cost);
//  - a page command the browser side doesn't know (it comes back to the sending renderer), from
//    the page and back, taking turns with the engine's bare message round trip renderer -> browser
//    -> renderer.
// Each figure is the median of ROUNDS rounds (default 5).
//   page_bridge_bench [ROUNDS]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <glib.h>

#include "bench/platform/engine/bench_host.h"
#include "bench/renderer/page_bench_record.h"
#include "build_settings.h"
#include "platform/engine/cef_app.h"
#include "platform/engine/cef_cookie.h"
#include "platform/win/windows/winuser.h"
#include "src/browser/cef_client_handler.h"
#include "src/data/data_directory.h"
#include "tools/demo-site/demo_site_server.h"

namespace {

constexpr char kPage[] = R"(<!doctype html><html><head><meta charset="utf-8"><script>
window.sink = 0;
window.runLoads = function (n) {
  var s = 0;
  // A short first pass, untimed, so that the timed one runs compiled code.
  for (var i = 0; i < n / 10; ++i) s += window.loaddata("bench-key").length;
  var t0 = performance.now();
  for (var i = 0; i < n; ++i) s += window.loaddata("bench-key").length;
  var t1 = performance.now();
  window.sink = s;
  kelvoSend("load-ms", t1 - t0);
  kelvoSend("load-len", s / n);
  // The same C read as the benchmark's, run natively in this page's process.
  kelvoSend("web-read-us", kelvoReadLoop(n));
  // And the client's own record read there, without the page.
  kelvoSend("web-load-us", kelvoLoadLoop(n));
  // The engine's own share of a call: the same argument into a native function that does nothing,
  // and into one that hands back a text of the record's size from memory.
  var e = 0;
  t0 = performance.now();
  for (var i = 0; i < n; ++i) e += kelvoNothing("bench-key") === undefined ? 1 : 0;
  t1 = performance.now();
  kelvoSend("empty-ms", t1 - t0);
  var c = 0;
  t0 = performance.now();
  for (var i = 0; i < n; ++i) c += kelvoConstant("bench-key").length;
  var t2 = performance.now();
  window.sink += e + c;
  kelvoSend("constant-ms", t2 - t0);
  // A plain C read answered through a native function: the least anything could cost.
  var r = 0;
  for (var i = 0; i < n / 10; ++i) r += kelvoReadOnce().length;
  t0 = performance.now();
  for (var i = 0; i < n; ++i) r += kelvoReadOnce().length;
  t1 = performance.now();
  window.sink += r;
  kelvoSend("read-once-ms", t1 - t0);
};
window.kickCommand = function () {
  kelvoTripStart();
  window.starterAction({action: "benchEcho"});
};
</script></head><body>bench</body></html>)";

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void Write(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The client's handler, answering the bare round trip's pings and taking the page's figures
// before handling everything else as the client does.
class BenchHandler : public CCefClientHandler {
 public:
  bool OnProcessMessageReceived(CefRefPtr<ZurErudavu> browser,
                                CefProcessId source,
                                CefRefPtr<CefProcessMessage> m) override {
    const std::string name = m->GetName().ToString();
    if (name == "ping") {
      browser->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create("pong"));
      return true;
    }
    if (name == "load-ms" || name == "load-len" || name == "rt-result" || name == "cmd-rt-result" ||
        name == "native-cmd-rt-result" || name == "kicked-cmd-rt-result" || name == "empty-ms" ||
        name == "constant-ms" || name == "web-read-us" || name == "web-load-us" ||
        name == "read-once-ms") {
      figures[name] = m->GetArgumentList()->GetDouble(0);
      return true;
    }
    return CCefClientHandler::OnProcessMessageReceived(browser, source, m);
  }
  void OnLoadEnd(CefRefPtr<ZurErudavu> b, CefRefPtr<CefFrame> frame, int status) override {
    CCefClientHandler::OnLoadEnd(b, frame, status);
    loaded = b;
  }
  std::map<std::string, double> figures;
  CefRefPtr<ZurErudavu> loaded;
};

}  // namespace

int main(int argc, char** argv) {
  using kelvo::engine::bench::Pump;
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

  gchar* dir = g_dir_make_tmp("kelvo-page-bench-XXXXXX", nullptr);
  if (!dir)
    return 2;
  const std::string root = dir;
  g_free(dir);
  setenv("XDG_DATA_HOME", (root + "/share").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  const std::string record = kelvo::GetDataDirectory() + "/recordData/" + kBenchKey;
  Write(record, kBenchRecord);

  const auto ca = kelvo::demo::CertificateAuthority::Create("Kelvo page bench CA", 2);
  Write(root + "/ca.pem", ca.CertificatePem());
  const std::string portal_host = kelvo::settings::PortalHost;
  const auto colon = portal_host.rfind(':');
  kelvo::demo::DemoSiteServer::Options portal;
  portal.address = portal_host.substr(0, colon);
  portal.port = static_cast<std::uint16_t>(std::stoi(portal_host.substr(colon + 1)));
  portal.root = root + "/portal";
  portal.identity = ca.IssueServerIdentity(portal.address, 2);
  Write(portal.root + "/index.html", kPage);
  kelvo::demo::DemoSiteServer server(portal);
  std::string error;
  if (!server.Start(&error)) {
    std::fprintf(stderr, "portal server: %s\n", error.c_str());
    return 2;
  }

  CefSettings settings;
  // The web process runs as the client runs it (src/app/engine_settings.cc): in WebKit's sandbox,
  // seeing the data folder. KELVO_TEST_NO_SANDBOX, as for the tests, leaves the sandbox out on a
  // machine that cannot set it up.
  const bool sandboxed = std::getenv("KELVO_TEST_NO_SANDBOX") == nullptr;
  settings.no_sandbox = sandboxed ? 0 : 1;
  std::filesystem::create_directories(kelvo::GetDataDirectory());
  settings.web_process_paths.emplace_back(kelvo::GetDataDirectory());
  settings.web_extension_directory = KELVO_PAGE_BENCH_WEBEXT_DIR;
  settings.ca_bundle_path = root + "/ca.pem";
  if (!CefInitialize(CefMainArgs(), settings, nullptr, nullptr))
    return 2;
  WNDCLASSEXW wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"PageBench";
  RegisterClassExW(&wc);
  HWND parent = CreateWindowExW(0, u"PageBench", u"bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                800, 600, nullptr, nullptr, nullptr, nullptr);
  CefRefPtr<BenchHandler> handler = new BenchHandler();
  CefCookieManager::GetGlobalManager(nullptr)->SetStoragePath("", false, nullptr);
  CefWindowInfo info;
  info.SetAsChild(parent, RECT{0, 0, 800, 600});
  if (!ZurErudavuHost::CreateBrowser(info, handler, "https://" + portal_host + "/index.html",
                                     CefBrowserSettings(), nullptr) ||
      !Pump([&] { return handler->loaded != nullptr; })) {
    std::fprintf(stderr, "the page did not load\n");
    return 1;
  }

  constexpr int kLoads = 20000;
  constexpr int kTrips = 1000;
  auto& f = handler->figures;
  std::vector<double> load_us, read_us, web_read_us, web_load_us, empty_us, constant_us,
      read_once_us, command_us, kicked_command_us, native_command_us, bare_us;
  for (int r = 0; r < rounds; ++r) {
    f.clear();
    handler->loaded->GetMainFrame()->ExecuteJavaScript("runLoads(" + std::to_string(kLoads) + ")",
                                                       "", 0);
    if (!Pump([&] {
          return f.count("load-ms") && f.count("load-len") && f.count("empty-ms") &&
                 f.count("constant-ms") && f.count("web-read-us") && f.count("web-load-us") &&
                 f.count("read-once-ms");
        }))
      return 1;
    if (f["load-len"] < 1) {
      std::fprintf(stderr, "loaddata answered nothing: is the page trusted?\n");
      return 1;
    }
    load_us.push_back(f["load-ms"] * 1000.0 / kLoads);
    read_us.push_back(ReadFileMicros(record, kLoads));
    web_read_us.push_back(f["web-read-us"]);
    web_load_us.push_back(f["web-load-us"]);
    empty_us.push_back(f["empty-ms"] * 1000.0 / kLoads);
    constant_us.push_back(f["constant-ms"] * 1000.0 / kLoads);
    read_once_us.push_back(f["read-once-ms"] * 1000.0 / kLoads);

    CefRefPtr<CefProcessMessage> start = CefProcessMessage::Create("start-rt");
    start->GetArgumentList()->SetInt(0, kTrips);
    handler->loaded->SendProcessMessage(PID_RENDERER, start);
    if (!Pump([&] {
          return f.count("rt-result") && f.count("cmd-rt-result") &&
                 f.count("kicked-cmd-rt-result") && f.count("native-cmd-rt-result");
        }))
      return 1;
    bare_us.push_back(f["rt-result"]);
    command_us.push_back(f["cmd-rt-result"]);
    kicked_command_us.push_back(f["kicked-cmd-rt-result"]);
    native_command_us.push_back(f["native-cmd-rt-result"]);
  }

  const double load = Median(load_us), read = Median(read_us), web_read = Median(web_read_us);
  const double command = Median(command_us), bare = Median(bare_us);
  std::printf("medians of %d rounds; the page's web process %s WebKit's sandbox\n", rounds,
              sandboxed ? "in" : "outside");
  std::printf("loaddata from the page: %.2f us/call, %.0f calls/s (%d calls a round)\n", load,
              1e6 / load, kLoads);
  std::printf("open/read/close here:   %.2f us/call, %.0f calls/s\n", read, 1e6 / read);
  std::printf("the same C read inside the page's process: %.2f us/call\n", web_read);
  std::printf("ratio loaddata/read: %.2f (goal <= 1.2)\n", load / read);
  // The page's process is the sandboxed one: beside its own read, loaddata pays nothing for the
  // sandbox that the baseline does not.
  std::printf("ratio loaddata/read in the page's process: %.2f\n", load / web_read);
  std::printf("the client's record read there, without the page: %.2f us/call\n",
              Median(web_load_us));
  const double empty = Median(empty_us);
  std::printf("empty native function from the page: %.2f us/call\n", empty);
  std::printf("native function answering the record's text from memory: %.2f us/call\n",
              Median(constant_us));
  const double read_once = Median(read_once_us);
  std::printf("native function answering a plain C read's text: %.2f us/call\n", read_once);
  std::printf("ratio loaddata/that C read from the page: %.2f\n", load / read_once);
  std::printf("loaddata less the empty function: %.2f us/call, ratio to read %.2f\n", load - empty,
              (load - empty) / read);
  std::printf("page command round trip page->browser->renderer: %.1f us (%d trips a round)\n",
              command, kTrips);
  std::printf("the same trip timed from before the renderer runs the page's script: %.1f us\n",
              Median(kicked_command_us));
  std::printf("the same command sent natively by the renderer: %.1f us\n",
              Median(native_command_us));
  std::printf("bare message round trip renderer->browser->renderer: %.1f us\n", bare);
  std::printf("ratio command/bare: %.2f (goal <= 1.2)\n", command / bare);
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return 0;
}
