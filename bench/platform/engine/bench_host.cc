#include "bench/platform/engine/bench_host.h"

#include <glib.h>

#include <chrono>
#include <cstdio>

#include "platform/win/windows/winuser.h"

namespace kelvo::engine::bench {
namespace {
HWND g_parent = nullptr;  // the benchmark's one window
}

bool StartEngine() {
  CefSettings settings;
  settings.web_extension_directory = KELVO_BENCH_WEBEXT_DIR;
  if (!CefInitialize(CefMainArgs(), settings, nullptr, nullptr))
    return false;
  WNDCLASSEXW wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"EngineBench";
  RegisterClassExW(&wc);
  g_parent = CreateWindowExW(0, u"EngineBench", u"bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                             800, 600, nullptr, nullptr, nullptr, nullptr);
  return g_parent != nullptr;
}

bool Pump(const std::function<bool()>& done, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // The condition is tested before the clock, so one that already holds succeeds at once, even
  // with a timeout of 0.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    // Block like a real message loop; a wake-up source bounds each wait so the deadline holds.
    GSource* wake = g_timeout_source_new(50);
    g_source_set_callback(
        wake, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(wake, nullptr);
    g_main_context_iteration(nullptr, TRUE);
    // Another event may have ended the wait before the 50 ms passed, leaving the source attached;
    // destroying it stops such leftovers from piling up. The unref then drops the reference held
    // since creation.
    g_source_destroy(wake);
    g_source_unref(wake);
  }
  return true;
}

bool BenchClient::OnProcessMessageReceived(CefRefPtr<ZurErudavu> b,
                                           CefProcessId,
                                           CefRefPtr<CefProcessMessage> m) {
  // Calling an empty std::function would throw, so without a handler the message is reported as
  // not handled.
  return on_message && on_message(b, m);
}

void BenchClient::OnLoadError(CefRefPtr<ZurErudavu>,
                              CefRefPtr<CefFrame>,
                              cef_errorcode_t code,
                              const CefString&,
                              const CefString& url,
                              const CefNavigationInitiator&) {
  std::fprintf(stderr, "load error %d for %s\n", static_cast<int>(code), url.ToString().c_str());
  failed = true;
}

bool OpenBrowser(const std::string& url, CefRefPtr<BenchClient> client) {
  CefWindowInfo info;
  info.SetAsChild(g_parent, RECT{0, 0, 800, 600});
  return ZurErudavuHost::CreateBrowser(info, client, url, CefBrowserSettings(), nullptr);
}

std::string WritePage(const std::string& name, const std::string& html) {
  const std::string path = std::string(g_get_tmp_dir()) + "/" + name;
  g_file_set_contents(path.c_str(), html.c_str(), static_cast<gssize>(html.size()), nullptr);
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  // The conversion yields null on failure, and a std::string must not be built from null; the
  // caller gets an empty string instead.
  std::string out = uri ? uri : "";
  g_free(uri);
  return out;
}

}  // namespace kelvo::engine::bench
