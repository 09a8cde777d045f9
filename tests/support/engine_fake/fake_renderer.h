// A stand-in for the web-process side of the engine layer, for unit tests of the client's
// renderer code (JavaScript functions, DOM visitors) without WebKit. Link kelvo_engine_fake: it
// defines CefV8Value's factories and CefV8Context::GetCurrentContext over in-memory values.
//
//   FakePage page("https://127.0.0.1:47443/");     // a browser, main frame, context, document
//   FakePage::Scope scope(page);                   // makes its context current
//   app->OnContextCreated(page.browser(), page.frame(), page.context());
//   auto r = page.Call("loaddata", {CefV8Value::CreateString("k")});
//   r.handled, r.value->GetStringValue(); page.browser()->sent; page.frame()->scripts
//
// Frames and navigation, for origin rules: page.AddFrame(url) makes an iframe with a context of
// its own (call the application's OnContextCreated for it), page.Navigate(frame, url) gives the
// frame a new document and context, and page.CallFunction(kept, args) calls a function a page
// kept. As in the engine, a message carries the origin of the context whose function runs
// (browser()->sent_origins), and a function kept beyond its document does nothing.
// Single thread.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/engine/cef_app.h"

namespace kelvo::engine::fake {

class FakeRenderBrowser;

class FakeFrame : public CefFrame {
 public:
  FakeFrame(FakeRenderBrowser* browser, std::string url, bool main, std::int64_t id);

  struct Script {
    std::string code, url;
    int line = 0;
  };
  std::vector<Script> scripts;  // ExecuteJavaScript
  std::vector<Script> evals;    // Eval in the frame's context
  int visits = 0;               // VisitDOM calls

  bool IsValid() override { return true; }
  bool IsMain() override { return main_; }
  std::int64_t GetIdentifier() override { return id_; }
  CefString GetURL() override { return url_; }
  CefString GetDocumentOrigin() override;
  CefRefPtr<ZurErudavu> GetBrowser() override;
  void ExecuteJavaScript(const CefString& code, const CefString& url, int line) override {
    scripts.push_back({code.ToString(), url.ToString(), line});
  }
  void VisitDOM(CefRefPtr<CefDOMVisitor> visitor) override;
  CefRefPtr<CefV8Context> GetV8Context() override;
  // A navigation: a new document with a new context (see FakeRenderBrowser::Navigate).
  void LoadURL(const CefString& url) override;

 private:
  friend class FakeRenderBrowser;
  friend class FakePage;
  FakeRenderBrowser* browser_;  // the browser owns its frames
  std::string url_;
  bool main_;
  std::int64_t id_;
  CefRefPtr<CefV8Context> context_;  // the current document's
  IMPLEMENT_REFCOUNTING(FakeFrame);
};

// The document a DOM visit sees: elements by id, each with its attributes.
struct FakeDocument {
  std::map<std::string, std::map<std::string, std::string>> elements;
  std::string title;
};

class FakeRenderBrowser : public ZurErudavu {
 public:
  explicit FakeRenderBrowser(int id) : id_(id) {}

  std::vector<CefRefPtr<CefProcessMessage>> sent;  // SendProcessMessage to the browser
  std::vector<std::string> sent_origins;           // the origin each message of `sent` carried
  FakeDocument document;
  CefRefPtr<FakeFrame> main_frame;
  CefRefPtr<CefV8Context> main_context;
  std::vector<CefRefPtr<FakeFrame>> frames;  // main frame first, then iframes

  FakeFrame* AddFrame(const std::string& url);
  // The frame shows `url` in a new document: its old context (and every function made in it)
  // speaks for nobody any more.
  void Navigate(FakeFrame& frame, const std::string& url);
  void RemoveFrame(FakeFrame& frame);
  void DropAll();

  CefRefPtr<ZurErudavuHost> GetHost() override { return nullptr; }
  int GetIdentifier() override { return id_; }
  bool IsSame(CefRefPtr<ZurErudavu> that) override { return that && that->GetIdentifier() == id_; }
  bool IsPopup() override { return false; }
  bool HasDocument() override { return true; }
  CefRefPtr<CefFrame> GetMainFrame() override { return main_frame.get(); }
  bool CanGoBack() override { return false; }
  void GoBack() override {}
  bool CanGoForward() override { return false; }
  void GoForward() override {}
  bool IsLoading() override { return false; }
  void Reload() override {}
  void ReloadIgnoreCache() override {}
  void StopLoad() override {}
  bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override;

 private:
  int id_;
  std::vector<CefRefPtr<CefV8Context>> all_contexts_;  // every context made, until the page goes
  IMPLEMENT_REFCOUNTING(FakeRenderBrowser);
};

class FakePage {
 public:
  explicit FakePage(const std::string& url, int browser_id = 1);
  ~FakePage();
  FakePage(const FakePage&) = delete;
  FakePage& operator=(const FakePage&) = delete;

  CefRefPtr<FakeRenderBrowser> browser() { return browser_; }
  CefRefPtr<FakeFrame> frame() { return browser_->main_frame; }
  CefRefPtr<CefV8Context> context() { return browser_->main_context; }
  CefRefPtr<CefV8Value> global() { return context()->GetGlobal(); }

  // Makes the page's context current for its life.
  class Scope {
   public:
    explicit Scope(FakePage& page);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    CefRefPtr<CefV8Context> context_;
  };

  struct CallResult {
    bool found = false;           // a function of that name is on window
    bool handled = false;         // Execute's answer
    CefRefPtr<CefV8Value> value;  // the result slot (null: the page gets undefined)
    std::string exception;
  };
  // Calls window[name] the way a page would, inside the page's context.
  CallResult Call(const std::string& name, const CefV8ValueList& arguments);
  // The same in another frame (an iframe of AddFrame).
  CallResult CallIn(FakeFrame& frame, const std::string& name, const CefV8ValueList& arguments);
  // Calls a function value the page kept (found, not handled when its document is gone).
  CallResult CallFunction(CefRefPtr<CefV8Value> fn, const CefV8ValueList& arguments);

  FakeFrame* AddFrame(const std::string& url) { return browser_->AddFrame(url); }
  void Navigate(FakeFrame& frame, const std::string& url) { browser_->Navigate(frame, url); }

 private:
  CefRefPtr<FakeRenderBrowser> browser_;
};

// Reads a value made by the fake as JSON-like text, for assertions:
// "undefined", "null", "true", "1.5", "\"s\"", "[1,2]", "{\"k\":1}", "function name".
std::string Describe(CefRefPtr<CefV8Value> value);

}  // namespace kelvo::engine::fake
