// Web-process side of the page bridge benchmark: the client's own renderer application, plus
//  - `kelvoSend(name, number)`: hands a figure to the browser process;
//  - on "start-rt" (count), two kinds of round trip taking turns:
//    the engine's bare one (native "ping" -> browser "pong", as in the engine benchmark), reported
//    as "rt-result", and the page command one: the page's kickCommand() calls
//    starterAction({action: "benchEcho"}); the client's browser side knows no such command and
//    returns it here. Reported as "cmd-rt-result", timed from the page's own call (the page stamps
//    the trip's start through `kelvoTripStart()` just before it calls starterAction), as the bare
//    trip is timed from its own send; the same trip timed from before this process runs the
//    page's kickCommand() (the benchmark's own way into the page, a new script each time) is
//    reported as "kicked-cmd-rt-result"; and the same kind of command sent from here
//    rather than the page, which parts the page's share from the browser side's, reported as
//    "native-cmd-rt-result".
// Both results are the median trip in microseconds.
// And two native functions that do no work, made the way the client makes its page functions, to
// weigh the engine's own share of a call: `kelvoNothing(...)` answers undefined,
// `kelvoConstant(...)` answers the benchmark's record text.
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench/renderer/page_bench_record.h"
#include "platform/engine/cef_app.h"
#include "src/data/data_directory.h"
#include "src/renderer/cef_client_renderer_app.h"

namespace {

class SendHandler : public CefV8Handler {
 public:
  bool Execute(const CefString&,
               CefRefPtr<CefV8Value>,
               const CefV8ValueList& args,
               CefRefPtr<CefV8Value>&,
               CefString&) override {
    if (args.size() != 2)
      return false;
    CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create(args[0]->GetStringValue());
    m->GetArgumentList()->SetDouble(0, args[1]->GetDoubleValue());
    CefV8Context::GetCurrentContext()->GetBrowser()->SendProcessMessage(PID_BROWSER, m);
    return true;
  }
  IMPLEMENT_REFCOUNTING(SendHandler);
};

class IdleHandler : public CefV8Handler {
 public:
  explicit IdleHandler(std::string answer) : answer_(std::move(answer)) {}
  bool Execute(const CefString&,
               CefRefPtr<CefV8Value>,
               const CefV8ValueList&,
               CefRefPtr<CefV8Value>& retval,
               CefString&) override {
    if (!answer_.empty())
      retval = CefV8Value::CreateString(CefString(answer_));
    return true;
  }
  IMPLEMENT_REFCOUNTING(IdleHandler);

 private:
  std::string answer_;
};

// kelvoReadLoop(n): the benchmark's C read of the record, n times in this process; microseconds
// per read. kelvoLoadLoop(n): the client's own record read (what loaddata does below the page),
// n times here without the page; microseconds per read.
class ReadLoopHandler : public CefV8Handler {
 public:
  bool Execute(const CefString& name,
               CefRefPtr<CefV8Value>,
               const CefV8ValueList& args,
               CefRefPtr<CefV8Value>& retval,
               CefString&) override {
    if (args.size() != 1)
      return false;
    const int n = args[0]->GetIntValue();
    if (name == CefString("kelvoLoadLoop")) {
      std::size_t total = 0;
      const auto t0 = std::chrono::steady_clock::now();
      for (int i = 0; i < n; ++i)
        total += kelvo::LoadRecord(kelvo::Utf8ToAnsi(kBenchKey)).size();
      const auto t1 = std::chrono::steady_clock::now();
      retval = CefV8Value::CreateDouble(
          total == 0 ? -1 : std::chrono::duration<double, std::micro>(t1 - t0).count() / n);
      return true;
    }
    const std::string record = kelvo::GetDataDirectory() + "/recordData/" + kBenchKey;
    retval = CefV8Value::CreateDouble(ReadFileMicros(record, n));
    return true;
  }
  IMPLEMENT_REFCOUNTING(ReadLoopHandler);
};

// kelvoReadOnce(): one plain open/read/close of the record per call, its text answered: the least a
// native function can do for what loaddata does.
class ReadOnceHandler : public CefV8Handler {
 public:
  bool Execute(const CefString&,
               CefRefPtr<CefV8Value>,
               const CefV8ValueList&,
               CefRefPtr<CefV8Value>& retval,
               CefString&) override {
    if (path_.empty())
      path_ = kelvo::GetDataDirectory() + "/recordData/" + kBenchKey;
    std::string text;
    char buffer[4096];
    const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      return false;
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
      text.append(buffer, static_cast<std::size_t>(got));
    close(fd);
    retval = CefV8Value::CreateString(CefString(text));
    return true;
  }
  IMPLEMENT_REFCOUNTING(ReadOnceHandler);

 private:
  std::string path_;
};

// kelvoTripStart(): the page's command trip starts now.
class TripStartHandler : public CefV8Handler {
 public:
  explicit TripStartHandler(std::function<void()> start) : start_(std::move(start)) {}
  bool Execute(const CefString&,
               CefRefPtr<CefV8Value>,
               const CefV8ValueList&,
               CefRefPtr<CefV8Value>&,
               CefString&) override {
    start_();
    return true;
  }
  IMPLEMENT_REFCOUNTING(TripStartHandler);

 private:
  std::function<void()> start_;
};

class Trips {
 public:
  void Start(int count) {
    remaining_ = count;
    trips_.clear();
    Stamp();
  }
  void Stamp() { started_ = g_get_monotonic_time(); }
  // Records a trip ending now; true while more are due.
  bool Arrived() {
    trips_.push_back(static_cast<double>(g_get_monotonic_time() - started_));
    return --remaining_ > 0;
  }
  void Report(CefRefPtr<ZurErudavu> browser, const CefString& name) {
    std::sort(trips_.begin(), trips_.end());
    CefRefPtr<CefProcessMessage> r = CefProcessMessage::Create(name);
    r->GetArgumentList()->SetDouble(0, trips_.empty() ? -1 : trips_[trips_.size() / 2]);
    r->GetArgumentList()->SetInt(1, static_cast<int>(trips_.size()));
    browser->SendProcessMessage(PID_BROWSER, r);
  }

 private:
  int remaining_ = 0;
  gint64 started_ = 0;
  std::vector<double> trips_;
};

class BenchApp : public CCefClientRendererApp {
 public:
  void OnContextCreated(CefRefPtr<ZurErudavu> browser,
                        CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override {
    CCefClientRendererApp::OnContextCreated(browser, frame, context);
    if (frame->IsMain()) {
      context->GetGlobal()->SetValue("kelvoSend",
                                     CefV8Value::CreateFunction("kelvoSend", new SendHandler()),
                                     V8_PROPERTY_ATTRIBUTE_NONE);
      CefRefPtr<CefV8Handler> loops = new ReadLoopHandler();
      for (const char* name : {"kelvoReadLoop", "kelvoLoadLoop"}) {
        context->GetGlobal()->SetValue(name, CefV8Value::CreateFunction(name, loops),
                                       V8_PROPERTY_ATTRIBUTE_NONE);
      }
      context->GetGlobal()->SetValue(
          "kelvoTripStart",
          CefV8Value::CreateFunction("kelvoTripStart",
                                     new TripStartHandler([this] { command_.Stamp(); })),
          V8_PROPERTY_ATTRIBUTE_NONE);
      context->GetGlobal()->SetValue(
          "kelvoReadOnce", CefV8Value::CreateFunction("kelvoReadOnce", new ReadOnceHandler()),
          V8_PROPERTY_ATTRIBUTE_NONE);
      for (const auto& [name, answer] : {std::pair<const char*, const char*>{"kelvoNothing", ""},
                                         {"kelvoConstant", kBenchRecord}}) {
        context->GetGlobal()->SetValue(name,
                                       CefV8Value::CreateFunction(name, new IdleHandler(answer)),
                                       V8_PROPERTY_ATTRIBUTE_NONE);
      }
    }
  }
  bool OnProcessMessageReceived(CefRefPtr<ZurErudavu> browser,
                                CefProcessId source,
                                CefRefPtr<CefProcessMessage> m) override {
    const std::string name = m->GetName().ToString();
    // The two kinds of trip take turns, so that whatever else the machine is doing weighs on both
    // alike.
    if (name == "start-rt") {
      bare_.Start(m->GetArgumentList()->GetInt(0));
      command_.Start(m->GetArgumentList()->GetInt(0));
      kicked_command_.Start(m->GetArgumentList()->GetInt(0));
      native_command_.Start(m->GetArgumentList()->GetInt(0));
      bare_.Stamp();
      Ping(browser);
      return true;
    }
    if (name == "pong") {
      bare_.Arrived();
      kicked_command_.Stamp();
      browser->GetMainFrame()->ExecuteJavaScript("kickCommand()", "", 0);
      return true;
    }
    if (name == "benchEcho") {
      command_.Arrived();
      kicked_command_.Arrived();
      native_command_.Stamp();
      // Sent in the page's context: the browser side takes commands only from trusted documents.
      CefRefPtr<CefV8Context> context = browser->GetMainFrame()->GetV8Context();
      context->Enter();
      browser->SendProcessMessage(PID_BROWSER, CefProcessMessage::Create("benchEchoNative"));
      context->Exit();
      return true;
    }
    if (name == "benchEchoNative") {
      if (native_command_.Arrived()) {
        bare_.Stamp();
        Ping(browser);
      } else {
        bare_.Report(browser, "rt-result");
        command_.Report(browser, "cmd-rt-result");
        kicked_command_.Report(browser, "kicked-cmd-rt-result");
        native_command_.Report(browser, "native-cmd-rt-result");
      }
      return true;
    }
    return CCefClientRendererApp::OnProcessMessageReceived(browser, source, m);
  }

 private:
  static void Ping(CefRefPtr<ZurErudavu> browser) {
    browser->SendProcessMessage(PID_BROWSER, CefProcessMessage::Create("ping"));
  }
  Trips bare_;
  Trips command_;
  Trips kicked_command_;
  Trips native_command_;
};

}  // namespace

CefRefPtr<CefApp> CefCreateRendererApplication(CefRefPtr<CefCommandLine>) {
  return new BenchApp();
}
