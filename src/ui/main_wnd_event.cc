#include "src/ui/main_wnd_event.h"

#include <atomic>

#include "src/browser/page_command_dispatcher.h"

namespace kelvo::ui {
namespace {

// The one main window of the process, as it published itself. Published on the window thread;
// the handle is also read on the engine's thread, to post to the window.
std::atomic<CMainWndEvent*> g_main_wnd_event{nullptr};
std::atomic<HWND> g_main_wnd_handle{nullptr};

}  // namespace

CMainWndEvent* GetMainWndEvent() {
  return g_main_wnd_event.load();
}

HWND GetMainWndHandle() {
  return g_main_wnd_handle.load();
}

void PublishMainWnd(CMainWndEvent* event, HWND hwnd) {
  g_main_wnd_event.store(event);
  g_main_wnd_handle.store(hwnd);
  // Page commands reach the main window through the browser-hosting layer, which sits below it.
  kelvo::page::SetCommandMainWindow(hwnd);
}

}  // namespace kelvo::ui
