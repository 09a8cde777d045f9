// Renderer side of the engine benchmarks: a native function `kelvoEcho` (returns its first
// argument), `kelvoSend(name, number)` (a process message to the browser), and a round-trip timer
// started by the browser's "start-rt" message: the renderer sends "ping" with its clock, the
// browser answers "pong" with the same value, and after `count` trips the renderer reports the
// median trip in microseconds as "rt-result".
#include <glib.h>

#include <algorithm>
#include <vector>

#include "platform/engine/cef_app.h"

namespace {

class Handler : public CefV8Handler {
 public:
  bool Execute(const CefString& name,
               CefRefPtr<CefV8Value>,
               const CefV8ValueList& args,
               CefRefPtr<CefV8Value>& retval,
               CefString&) override {
    if (name.ToString() == "kelvoEcho") {
      retval = args.empty() ? CefV8Value::CreateUndefined() : args[0];
      return true;
    }
    if (name.ToString() == "kelvoSend" && args.size() == 2) {
      CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create(args[0]->GetStringValue());
      m->GetArgumentList()->SetDouble(0, args[1]->GetDoubleValue());
      CefV8Context::GetCurrentContext()->GetBrowser()->SendProcessMessage(PID_BROWSER, m);
      return true;
    }
    return false;
  }
  IMPLEMENT_REFCOUNTING(Handler);
};

class App : public CefApp, public CefRenderProcessHandler {
 public:
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
  void OnContextCreated(CefRefPtr<ZurErudavu>,
                        CefRefPtr<CefFrame>,
                        CefRefPtr<CefV8Context> context) override {
    CefRefPtr<CefV8Handler> h = new Handler();
    for (const char* name : {"kelvoEcho", "kelvoSend"}) {
      context->GetGlobal()->SetValue(name, CefV8Value::CreateFunction(name, h),
                                     V8_PROPERTY_ATTRIBUTE_NONE);
    }
  }
  bool OnProcessMessageReceived(CefRefPtr<ZurErudavu> browser,
                                CefProcessId,
                                CefRefPtr<CefProcessMessage> m) override {
    const std::string name = m->GetName().ToString();
    if (name == "start-rt") {
      remaining_ = m->GetArgumentList()->GetInt(0);
      trips_.clear();
      Ping(browser);
      return true;
    }
    if (name == "pong") {
      trips_.push_back(static_cast<double>(g_get_monotonic_time()) -
                       m->GetArgumentList()->GetDouble(0));
      if (--remaining_ > 0) {
        Ping(browser);
        return true;
      }
      std::sort(trips_.begin(), trips_.end());
      CefRefPtr<CefProcessMessage> r = CefProcessMessage::Create("rt-result");
      r->GetArgumentList()->SetDouble(0, trips_[trips_.size() / 2]);
      r->GetArgumentList()->SetInt(1, static_cast<int>(trips_.size()));
      browser->SendProcessMessage(PID_BROWSER, r);
      return true;
    }
    return false;
  }

 private:
  static void Ping(CefRefPtr<ZurErudavu> browser) {
    CefRefPtr<CefProcessMessage> p = CefProcessMessage::Create("ping");
    p->GetArgumentList()->SetDouble(0, static_cast<double>(g_get_monotonic_time()));
    browser->SendProcessMessage(PID_BROWSER, p);
  }
  int remaining_ = 0;
  std::vector<double> trips_;
  IMPLEMENT_REFCOUNTING(App);
};

}  // namespace

CefRefPtr<CefApp> CefCreateRendererApplication(CefRefPtr<CefCommandLine>) {
  return new App();
}
