#include "src/app/client_main.h"

#include <cstdio>
#include <memory>

#include "platform/engine/cef_app.h"
#include "platform/skin/paint_manager_ui.h"
#include "platform/win/files/data_protection.h"
#include "platform/win/system/com.h"
#include "platform/win/system/handle_table.h"
#include "platform/win/system/last_error.h"
#include "platform/win/system/named_mutex.h"
#include "platform/win/system/program_identity.h"
#include "platform/win/system/work_queue.h"
#include "src/app/application_factory.h"
#include "src/app/engine_settings.h"
#include "src/app/process_kind.h"
#include "src/app/skin_package.h"
#include "src/browser/page_queries.h"
#include "src/data/data_directory.h"
#include "src/net/http_client.h"
#include "src/net/start_report.h"
#include "src/net/usage_report.h"
#include "src/ui/main_wnd.h"

namespace kelvo::app {
namespace {

// WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE; the window drops its caption itself.
constexpr DWORD kMainWindowStyle = 0x12CF0000;
constexpr DWORD kMainWindowExStyle = 0x10;  // WS_EX_ACCEPTFILES

// The guard's handle stays open for the life of the browser process; the lock goes with it.
class SingleInstanceGuard {
 public:
  SingleInstanceGuard() : handle_(CreateMutexW(nullptr, FALSE, kSingleInstanceMutexName)) {
    already_running_ = GetLastError() == ERROR_ALREADY_EXISTS;
  }
  ~SingleInstanceGuard() {
    if (handle_ != nullptr)
      CloseHandle(handle_);
  }
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

  bool already_running() const { return already_running_; }

 private:
  HANDLE handle_;
  bool already_running_ = false;
};

}  // namespace

int ClientMain(int argc, char** argv) {
  // Every module handle names the executable, which holds every resource.
  CPaintManagerUI::SetInstance(nullptr);
  if (!LoadSkinPackage())
    return 0;

  if (CoInitialize(nullptr) < 0)
    return 0;
  OleInitialize(nullptr);
  CefEnableHighDPISupport();

  CefMainArgs main_args(argc, argv);
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  command_line->InitFromArgv(argc, argv);
  CefRefPtr<CefApp> application = CreateApplication(GetProcessKind(command_line), command_line);

  const int sub_process_exit = CefExecuteProcess(main_args, application, nullptr);
  if (sub_process_exit >= 0)
    return sub_process_exit;
  // The CA bundle is parsed while the engine starts, not by the first request.
  CHttpClient::Prepare();

  // The name and icon the desktop's start-up list shows for the autostart entry (the icon as
  // installed with the launcher entry).
  kelvo::win::SetProgramIdentity({"Kelvo游戏盒子", "kelvo"});

  kelvo::page::ServePageQueries();
  const CefSettings settings = MakeEngineSettings();
  if (!CefInitialize(main_args, settings, application, nullptr)) {
    // The engine starts on the display; without one nothing can be shown, and an invisible
    // instance would hold the single-instance guard against every later start that has one.
    std::fputs("kelvo: the browser engine did not start (no display?)\n", stderr);
    return 0;
  }

  {
    SingleInstanceGuard guard;
    if (guard.already_running()) {
      CefShutdown();
      return 0;
    }

    // This is the only instance: what killed runs left half written is nobody's now.
    kelvo::RemoveInterruptedRecordWrites();

    // The report goes on a thread of its own: the window shows at once, and the lobby's first
    // request waits for the report (or its time limit) so the service still hears of it first.
    CStartReport start_report;
    start_report.Start();

    auto main_wnd = std::make_unique<CMainWnd>();
    main_wnd->SetStartReport(&start_report);
    if (main_wnd->Create(nullptr, kMainWindowTitle, kMainWindowStyle, kMainWindowExStyle) !=
        nullptr) {
      main_wnd->CenterWindow();
      CPaintManagerUI::MessageLoop();
    }
    // The lobby's browser is asked to close with its control, before the engine goes; the
    // engine's shut-down then finishes that close instead of tearing an open browser down.
    main_wnd.reset();
    // A save may still wait for the keyring's prompt: the prompt goes, the save ends under the
    // key file, and nothing the user stored is lost.
    EndSecretServiceCalls();
    kelvo::win::FinishQueuedWork();

    OleUninitialize();
    CoUninitialize();
    CefShutdown();
  }
  return 0;
}

}  // namespace kelvo::app
