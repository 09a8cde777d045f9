// Process start, the application objects and the process-wide engine calls.
//
// The executable hands its application object to CefExecuteProcess and, in the browser process,
// to CefInitialize. Renderer-side code does not run in the executable: WebKit starts its own web
// processes and loads the web-process extension module into each; the module asks the renderer
// side for its application object through CefCreateRendererApplication (below).
#pragma once

#include "platform/engine/cef_base.h"
#include "platform/engine/cef_browser.h"
#include "platform/engine/cef_client.h"
#include "platform/engine/cef_command_line.h"
#include "platform/engine/cef_dom.h"
#include "platform/engine/cef_types.h"
#include "platform/engine/cef_v8.h"
#include "platform/engine/cef_values.h"

class CefSchemeRegistrar;
class CefResourceBundleHandler : public CefBaseRefCounted {};
class CefPrintHandler : public CefBaseRefCounted {};

class ZurErudavuProcessHandler : public CefBaseRefCounted {
 public:
  virtual void OnContextInitialized() {}
  // Once for every storage context's web processes, with a copy of the browser process's
  // command line: what the handler appends is the command line the web processes' renderer
  // application gets (CefCreateRendererApplication).
  virtual void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> /*command_line*/) {}
  virtual void OnRenderProcessThreadCreated(CefRefPtr<CefListValue> /*extra_info*/) {}
  virtual CefRefPtr<CefPrintHandler> GetPrintHandler() { return nullptr; }
  virtual void OnScheduleMessagePumpWork(std::int64_t /*delay_ms*/) {}
};
using CefBrowserProcessHandler = ZurErudavuProcessHandler;

// The web-process side. Every call arrives on the web process's main (render) thread.
class CefRenderProcessHandler : public CefBaseRefCounted {
 public:
  virtual void OnRenderThreadCreated(CefRefPtr<CefListValue> /*extra_info*/) {}
  virtual void OnWebKitInitialized() {}
  virtual void OnBrowserCreated(CefRefPtr<ZurErudavu> /*browser*/) {}
  virtual void OnBrowserDestroyed(CefRefPtr<ZurErudavu> /*browser*/) {}
  virtual CefRefPtr<CefLoadHandler> GetLoadHandler() { return nullptr; }
  // For every frame's new script context (main frame and iframes, every page), before the page's
  // first script runs. frame->GetURL() is the address of the document the context belongs to,
  // so the application decides here which frames get its functions.
  virtual void OnContextCreated(CefRefPtr<ZurErudavu> /*browser*/,
                                CefRefPtr<CefFrame> /*frame*/,
                                CefRefPtr<CefV8Context> /*context*/) {}
  virtual void OnContextReleased(CefRefPtr<ZurErudavu> /*browser*/,
                                 CefRefPtr<CefFrame> /*frame*/,
                                 CefRefPtr<CefV8Context> /*context*/) {}
  virtual void OnUncaughtException(CefRefPtr<ZurErudavu> /*browser*/,
                                   CefRefPtr<CefFrame> /*frame*/,
                                   CefRefPtr<CefV8Context> /*context*/,
                                   CefRefPtr<CefV8Exception> /*exception*/,
                                   CefRefPtr<CefV8StackTrace> /*stack_trace*/) {}
  virtual void OnFocusedNodeChanged(CefRefPtr<ZurErudavu> /*browser*/,
                                    CefRefPtr<CefFrame> /*frame*/,
                                    CefRefPtr<CefDOMNode> /*node*/) {}
  // A message from the browser process (source_process PID_BROWSER). True when handled.
  virtual bool OnProcessMessageReceived(CefRefPtr<ZurErudavu> /*browser*/,
                                        CefProcessId /*source_process*/,
                                        CefRefPtr<CefProcessMessage> /*message*/) {
    return false;
  }
};

class CefApp : public CefBaseRefCounted {
 public:
  // Browser process: before the engine reads its command line (the process's own, as
  // CefCommandLine::GetGlobalCommandLine has it). Switches appended here are what the engine
  // sees through GetEngineCommandLine().
  virtual void OnBeforeCommandLineProcessing(const CefString& /*process_type*/,
                                             CefRefPtr<CefCommandLine> /*command_line*/) {}
  virtual void OnRegisterCustomSchemes(CefSchemeRegistrar* /*registrar*/) {}
  virtual CefRefPtr<CefResourceBundleHandler> GetResourceBundleHandler() { return nullptr; }
  virtual CefRefPtr<ZurErudavuProcessHandler> GetBrowserProcessHandler() { return nullptr; }
  virtual CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() { return nullptr; }
};

// Does nothing: GTK follows the desktop's scale on its own.
void CefEnableHighDPISupport();

// -1 in the browser process (no "type" switch): go on with CefInitialize. With a "type" switch
// the process was meant to be an engine sub-process; WebKit starts its own, so there is nothing
// to run and the exit code is 0.
int CefExecuteProcess(const CefMainArgs& args,
                      CefRefPtr<CefApp> application,
                      void* windows_sandbox_info);

// Starts the engine in the browser process, on the calling thread, which must run the GLib main
// loop (GTK must be initialised: the Windows-API layer does it). False when called twice or
// without a display.
bool CefInitialize(const CefMainArgs& args,
                   const CefSettings& settings,
                   CefRefPtr<CefApp> application,
                   void* windows_sandbox_info);

// Ends the engine. Every browser must have closed (OnBeforeClose) before; browsers still open
// are closed by force, without their callbacks. Callbacks still queued are dropped, not run: no
// callback runs inside this call.
void CefShutdown();

// Runs the GLib main loop until CefQuitMessageLoop; for programs without a window layer.
void CefRunMessageLoop();
void CefQuitMessageLoop();
void CefDoMessageLoopWork();

// The command line the engine runs with: the process's own plus what the application added in
// OnBeforeCommandLineProcessing. Null before CefInitialize.
CefRefPtr<CefCommandLine> CefGetEngineCommandLine();

// Web-process extension side: defined by the module that links the renderer side. The layer
// calls it once per web process, with the command line "--type=renderer", and runs the web
// process with the answer as its application object (none when null).
CefRefPtr<CefApp> CefCreateRendererApplication(CefRefPtr<CefCommandLine> command_line);
