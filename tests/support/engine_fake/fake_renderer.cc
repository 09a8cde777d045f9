/*
 * Runs JavaScript-facing handlers in memory: values are plain C++ objects, and a script function
 * is a handler plus the context it was made in. A FakePage builds a browser, a main frame and a
 * context. A call through it finds the function on the context's global, enters the function's own
 * context, runs the handler and leaves again. The process-wide context stack links the parts,
 * since messages and browser queries take their origin from its top. Functions must therefore be
 * created while their context is entered. Navigation marks old contexts stale but keeps them until
 * DropAll, because functions point at them without owning them.
 */
#include "tests/support/engine_fake/fake_renderer.h"

#include "platform/engine/browser_query.h"
#include "platform/engine/origin.h"

#include <cmath>
#include <limits>
#include <sstream>

namespace kelvo::engine::fake {
namespace {

// The stack holds references, so an entered context stays alive until its Exit. The back is the
// current context, the front the one entered first.
std::vector<CefRefPtr<CefV8Context>>& ContextStack() {
  static std::vector<CefRefPtr<CefV8Context>> stack;  // the fake render thread's entered contexts
  return stack;
}

// One class serves for every kind of value, and kind_ decides which of the fields below mean
// anything. Code further down casts any CefV8Value straight to FakeValue, so no other
// implementation may be mixed in.
class FakeValue : public CefV8Value {
 public:
  enum class Kind { kUndefined, kNull, kBool, kNumber, kString, kObject, kArray, kFunction };
  explicit FakeValue(Kind kind) : kind_(kind) {}

  Kind kind_;
  bool bool_ = false;
  double number_ = 0;
  std::string string_;
  std::vector<std::pair<std::string, CefRefPtr<CefV8Value>>> properties_;  // in order
  std::vector<std::string> hidden_;                                        // not enumerable
  std::vector<std::string> readonly_;
  std::vector<CefRefPtr<CefV8Value>> elements_;
  CefString function_name_;
  CefRefPtr<CefV8Handler> handler_;
  // Not a counted reference: a context owns its global, which may own this function, so counting
  // here would add another circle. The pointer must not be followed once the page has dropped its
  // contexts.
  CefV8Context* function_context_ = nullptr;  // the page keeps every context alive

  bool IsValid() override { return true; }
  bool IsUndefined() override { return kind_ == Kind::kUndefined; }
  bool IsNull() override { return kind_ == Kind::kNull; }
  bool IsBool() override { return kind_ == Kind::kBool; }
  // Numbers are stored only as doubles, so the integer kinds are judged by value, not by the
  // factory used. 3.0 is an int and 1.5 is not; 2147483648 is too large here but passes IsUInt.
  // NaN fails because it never equals itself.
  bool IsInt() override {
    return kind_ == Kind::kNumber && std::trunc(number_) == number_ &&
           number_ >= std::numeric_limits<std::int32_t>::min() &&
           number_ <= std::numeric_limits<std::int32_t>::max();
  }
  bool IsUInt() override {
    return kind_ == Kind::kNumber && std::trunc(number_) == number_ && number_ >= 0 &&
           number_ <= std::numeric_limits<std::uint32_t>::max();
  }
  bool IsDouble() override { return kind_ == Kind::kNumber; }
  bool IsDate() override { return false; }
  bool IsString() override { return kind_ == Kind::kString; }
  bool IsObject() override {
    return kind_ == Kind::kObject || kind_ == Kind::kArray || kind_ == Kind::kFunction;
  }
  bool IsArray() override { return kind_ == Kind::kArray; }
  bool IsFunction() override { return kind_ == Kind::kFunction; }
  bool IsSame(CefRefPtr<CefV8Value> that) override { return that.get() == this; }
  bool GetBoolValue() override { return IsBool() && bool_; }
  // A number outside the int range or with a fraction gives 0 instead of being truncated: 1.5
  // reads as 0. The range check also keeps the cast defined.
  std::int32_t GetIntValue() override { return IsInt() ? static_cast<std::int32_t>(number_) : 0; }
  std::uint32_t GetUIntValue() override {
    return IsUInt() ? static_cast<std::uint32_t>(number_) : 0;
  }
  double GetDoubleValue() override { return IsDouble() ? number_ : 0; }
  CefString GetStringValue() override { return IsString() ? CefString(string_) : CefString(); }

  bool HasValue(const CefString& key) override { return Find(key.ToString()) != nullptr; }
  bool DeleteValue(const CefString& key) override {
    const std::string k = key.ToString();
    return std::erase_if(properties_, [&](const auto& p) { return p.first == k; }) > 0;
  }
  CefRefPtr<CefV8Value> GetValue(const CefString& key) override {
    // Null means the value cannot have properties at all; a missing property on an object, array
    // or function is an undefined value instead.
    if (!IsObject())
      return nullptr;
    if (auto* v = Find(key.ToString()))
      return *v;
    return new FakeValue(Kind::kUndefined);
  }
  CefRefPtr<CefV8Value> GetValue(int index) override {
    // A bad index on any object kind gives undefined, and on a primitive null. The cast to size_t
    // is reached only after negative indexes are ruled out.
    if (!IsArray() || index < 0 || static_cast<std::size_t>(index) >= elements_.size())
      return IsObject() ? new FakeValue(Kind::kUndefined) : nullptr;
    return elements_[static_cast<std::size_t>(index)];
  }
  bool SetValue(const CefString& key,
                CefRefPtr<CefV8Value> value,
                PropertyAttribute attribute) override {
    if (!IsObject() || !value)
      return false;
    const std::string k = key.ToString();
    // Checked before storing, while the read-only mark is added after it, so the write that makes
    // a property read-only succeeds and later ones answer false.
    if (std::find(readonly_.begin(), readonly_.end(), k) != readonly_.end())
      return false;
    // Replacing in place keeps the property's first position, which GetKeys and Describe show.
    if (auto* v = Find(k)) {
      *v = value;
    } else {
      properties_.emplace_back(k, value);
    }
    // Hides the name from GetKeys only; GetValue, HasValue and Describe still see the property.
    if (attribute & V8_PROPERTY_ATTRIBUTE_DONTENUM)
      hidden_.push_back(k);
    if (attribute & V8_PROPERTY_ATTRIBUTE_READONLY)
      readonly_.push_back(k);
    return true;
  }
  bool SetValue(int index, CefRefPtr<CefV8Value> value) override {
    if (!IsArray() || index < 0 || !value)
      return false;
    if (static_cast<std::size_t>(index) >= elements_.size()) {
      // Writing past the end grows the array: with length 1, setting index 3 gives length 4, with
      // 1 and 2 undefined. The new slots share one undefined object, which is harmless because
      // SetValue refuses to change a value that is not an object.
      elements_.resize(static_cast<std::size_t>(index) + 1, new FakeValue(Kind::kUndefined));
    }
    elements_[static_cast<std::size_t>(index)] = value;
    return true;
  }
  bool GetKeys(std::vector<CefString>& keys) override {
    keys.clear();
    if (!IsObject())
      return false;
    // Array indexes come first, as decimal strings, then the named properties in insertion order.
    // Other kinds have no elements.
    for (std::size_t i = 0; i < elements_.size(); ++i)
      keys.emplace_back(std::to_string(i));
    for (const auto& [k, v] : properties_) {
      if (std::find(hidden_.begin(), hidden_.end(), k) == hidden_.end())
        keys.emplace_back(k);
    }
    return true;
  }
  int GetArrayLength() override { return IsArray() ? static_cast<int>(elements_.size()) : 0; }
  CefString GetFunctionName() override { return function_name_; }
  CefRefPtr<CefV8Handler> GetFunctionHandler() override { return handler_; }
  CefRefPtr<CefV8Value> ExecuteFunction(CefRefPtr<CefV8Value> object,
                                        const CefV8ValueList& arguments) override {
    if (!IsFunction() || !handler_)
      return nullptr;
    CefRefPtr<CefV8Value> retval;
    CefString exception;
    // An exception gives null whatever the handler answered; a handler that answers false without
    // one looks like a function returning undefined. The handler runs in whatever context is
    // current, whereas FakePage::CallFunction enters the function's own.
    if (!handler_->Execute(function_name_, object, arguments, retval, exception) ||
        !exception.empty())
      return exception.empty() ? CefRefPtr<CefV8Value>(new FakeValue(Kind::kUndefined)) : nullptr;
    return retval ? retval : CefRefPtr<CefV8Value>(new FakeValue(Kind::kUndefined));
  }

 private:
  // The pointer goes into properties_, so it is good only until a property is added or deleted.
  CefRefPtr<CefV8Value>* Find(const std::string& key) {
    for (auto& [k, v] : properties_) {
      if (k == key)
        return &v;
    }
    return nullptr;
  }
  IMPLEMENT_REFCOUNTING(FakeValue);
};

class FakeContext : public CefV8Context {
 public:
  FakeContext(CefRefPtr<FakeRenderBrowser> browser, CefRefPtr<FakeFrame> frame)
      : browser_(std::move(browser)),
        frame_(std::move(frame)),
        global_(new FakeValue(FakeValue::Kind::kObject)) {
    // Taken once, at creation. When the frame later moves to another address, this context keeps
    // the origin of the document it was made for.
    origin_ = Origin::FromUrl(frame_->GetURL()).Serialize();
  }

  // The frame went on to another document: the context speaks for nobody any more.
  bool stale = false;
  const std::string& origin() const { return origin_; }
  bool IsValid() override { return true; }
  bool Enter() override {
    ContextStack().push_back(this);
    return true;
  }
  bool Exit() override {
    // Only the innermost context can leave. An Exit out of order answers false and leaves the
    // stack as it was.
    if (ContextStack().empty() || ContextStack().back().get() != this)
      return false;
    ContextStack().pop_back();
    return true;
  }
  CefRefPtr<ZurErudavu> GetBrowser() override { return browser_.get(); }
  CefRefPtr<CefFrame> GetFrame() override { return frame_.get(); }
  CefRefPtr<CefV8Value> GetGlobal() override { return global_; }
  bool IsSame(CefRefPtr<CefV8Context> that) override { return that.get() == this; }
  bool Eval(const CefString& code,
            const CefString& url,
            int line,
            CefRefPtr<CefV8Value>& retval,
            CefString&) override {
    // No script is run: the code is recorded on the frame and the call succeeds with undefined.
    frame_->evals.push_back({code.ToString(), url.ToString(), line});
    retval = new FakeValue(FakeValue::Kind::kUndefined);
    return true;
  }
  // Cuts the references that form circles: the browser lists its contexts, and a frame holds its
  // current one. Afterwards GetBrowser, GetFrame and GetGlobal answer null, while the origin and
  // the stale mark remain.
  void Drop() {
    browser_ = nullptr;
    frame_ = nullptr;
    global_ = nullptr;
  }

 private:
  std::string origin_;

 public:
 private:
  CefRefPtr<FakeRenderBrowser> browser_;
  CefRefPtr<FakeFrame> frame_;
  CefRefPtr<CefV8Value> global_;
  IMPLEMENT_REFCOUNTING(FakeContext);
};

// Keeps no attributes of its own but looks them up by id on each call, so it sees later changes to
// the document and writes straight into it. The document is a member of the browser, so a node
// must not outlive that browser.
class FakeNode : public CefDOMNode {
 public:
  FakeNode(FakeDocument* document, std::string id) : document_(document), id_(std::move(id)) {}
  bool IsElement() override { return true; }
  CefString GetElementTagName() override { return "INPUT"; }
  bool HasElementAttribute(const CefString& name) override {
    return Attributes().contains(name.ToString());
  }
  CefString GetElementAttribute(const CefString& name) override {
    auto it = Attributes().find(name.ToString());
    return it == Attributes().end() ? CefString() : CefString(it->second);
  }
  bool SetElementAttribute(const CefString& name, const CefString& value) override {
    Attributes()[name.ToString()] = value.ToString();
    return true;
  }
  CefString GetValue() override { return GetElementAttribute("value"); }

 private:
  std::map<std::string, std::string>& Attributes() { return document_->elements[id_]; }
  FakeDocument* document_;
  std::string id_;
  IMPLEMENT_REFCOUNTING(FakeNode);
};

class FakeDom : public CefDOMDocument {
 public:
  explicit FakeDom(FakeDocument* document) : document_(document) {}
  CefString GetTitle() override { return document_->title; }
  CefString GetBaseURL() override { return {}; }
  CefRefPtr<CefDOMNode> GetElementById(const CefString& id) override {
    // Checked here because FakeNode's lookup uses operator[], which would create an element for an
    // unknown id.
    if (!document_->elements.contains(id.ToString()))
      return nullptr;
    return new FakeNode(document_, id.ToString());
  }

 private:
  FakeDocument* document_;
  IMPLEMENT_REFCOUNTING(FakeDom);
};

CefRefPtr<CefV8Value> Make(FakeValue::Kind kind) {
  return new FakeValue(kind);
}

void DescribeInto(std::ostringstream& out, CefRefPtr<CefV8Value> v) {
  auto* f = static_cast<FakeValue*>(v.get());
  if (!f) {
    out << "<none>";
    return;
  }
  switch (f->kind_) {
    case FakeValue::Kind::kUndefined:
      out << "undefined";
      break;
    case FakeValue::Kind::kNull:
      out << "null";
      break;
    case FakeValue::Kind::kBool:
      out << (f->bool_ ? "true" : "false");
      break;
    case FakeValue::Kind::kNumber:
      // The stream's default precision is six significant digits: 1.5 prints as 1.5, but 1234567
      // as 1.23457e+06.
      out << f->number_;
      break;
    case FakeValue::Kind::kString:
      // Quotes and backslashes inside the string are not escaped, so the text is for comparing,
      // not for parsing as JSON.
      out << '"' << f->string_ << '"';
      break;
    case FakeValue::Kind::kFunction:
      out << "function " << f->function_name_.ToString();
      break;
    case FakeValue::Kind::kArray: {
      out << '[';
      for (std::size_t i = 0; i < f->elements_.size(); ++i) {
        if (i)
          out << ',';
        DescribeInto(out, f->elements_[i]);
      }
      out << ']';
      break;
    }
    case FakeValue::Kind::kObject: {
      out << '{';
      bool first = true;
      for (const auto& [k, value] : f->properties_) {
        if (!first)
          out << ',';
        first = false;
        out << '"' << k << "\":";
        DescribeInto(out, value);
      }
      out << '}';
      break;
    }
  }
}

}  // namespace

FakeFrame::FakeFrame(FakeRenderBrowser* browser, std::string url, bool main, std::int64_t id)
    : browser_(browser), url_(std::move(url)), main_(main), id_(id) {}

CefString FakeFrame::GetDocumentOrigin() {
  // A fake document's origin is always its address's own.
  return CefString(Origin::FromUrl(url_).Serialize());
}

CefRefPtr<ZurErudavu> FakeFrame::GetBrowser() {
  return browser_;
}

// The visit runs before this returns and is counted even for a null visitor. Every frame of a
// browser shows the same document.
void FakeFrame::VisitDOM(CefRefPtr<CefDOMVisitor> visitor) {
  ++visits;
  if (visitor)
    visitor->Visit(new FakeDom(&browser_->document));
}

CefRefPtr<CefV8Context> FakeFrame::GetV8Context() {
  return context_;
}

void FakeFrame::LoadURL(const CefString& url) {
  browser_->Navigate(*this, url.ToString());
}

bool FakeRenderBrowser::SendProcessMessage(CefProcessId target,
                                           CefRefPtr<CefProcessMessage> message) {
  if (target != PID_BROWSER || !message)
    return false;
  // As the engine marks it: the origin of the current context, when it belongs to this browser;
  // a context whose document was replaced sends nothing.
  std::string origin;
  auto* context = static_cast<FakeContext*>(CefV8Context::GetCurrentContext().get());
  // With no context entered, or one of another browser, the message still goes out but carries an
  // empty origin.
  if (context && context->GetBrowser() && context->GetBrowser()->GetIdentifier() == id_) {
    if (context->stale)
      return false;
    origin = context->origin();
  }
  // Both lists grow together, so sent_origins[i] belongs to sent[i]; a refused message adds to
  // neither.
  sent.push_back(message);
  sent_origins.push_back(origin);
  return true;
}

FakeFrame* FakeRenderBrowser::AddFrame(const std::string& url) {
  CefRefPtr<FakeFrame> frame =
      new FakeFrame(this, url, false, static_cast<std::int64_t>(frames.size()) + 1);
  frames.push_back(frame);
  frame->context_ = new FakeContext(this, frame);
  all_contexts_.push_back(frame->context_);
  return frame.get();
}

void FakeRenderBrowser::Navigate(FakeFrame& frame, const std::string& url) {
  if (frame.context_)
    static_cast<FakeContext*>(frame.context_.get())->stale = true;
  // The address must change before the new context is made, because the context reads its origin
  // from the frame.
  frame.url_ = url;
  frame.context_ = new FakeContext(this, &frame);
  all_contexts_.push_back(frame.context_);
  // Keeps FakePage::context() and global() on the new document; an iframe's navigation leaves them
  // alone.
  if (&frame == main_frame.get())
    main_context = frame.context_;
}

// The context goes stale but stays in all_contexts_, and it holds the frame, so functions made
// there can still be recognised as dead.
void FakeRenderBrowser::RemoveFrame(FakeFrame& frame) {
  if (frame.context_)
    static_cast<FakeContext*>(frame.context_.get())->stale = true;
  std::erase_if(frames, [&](const auto& f) { return f.get() == &frame; });
}

// Goes through all_contexts_ because contexts of replaced documents are no longer reachable from a
// frame. The caller must hold its own reference to the browser, as FakePage does, since dropping
// the contexts releases theirs.
void FakeRenderBrowser::DropAll() {
  for (auto& c : all_contexts_)
    static_cast<FakeContext*>(c.get())->Drop();
  for (auto& f : frames)
    f->context_ = nullptr;
  all_contexts_.clear();
  frames.clear();
  main_context = nullptr;
  main_frame = nullptr;
}

FakePage::FakePage(const std::string& url, int browser_id)
    : browser_(new FakeRenderBrowser(browser_id)) {
  browser_->frames.clear();
  browser_->main_frame = browser_->AddFrame(url);
  // AddFrame makes every frame as an iframe and leaves main_context alone, so both are put right
  // here.
  browser_->main_frame->main_ = true;
  browser_->main_context = browser_->main_frame->GetV8Context();
}

FakePage::~FakePage() {
  // Contexts hold the browser and their frames, frames their contexts: break the circles.
  browser_->DropAll();
}

// Keeps the context it entered, so the destructor leaves that same one even if the page navigates
// meanwhile. Nested scopes must end in reverse order.
FakePage::Scope::Scope(FakePage& page) : context_(page.context()) {
  context_->Enter();
}
FakePage::Scope::~Scope() {
  context_->Exit();
}

FakePage::CallResult FakePage::Call(const std::string& name, const CefV8ValueList& arguments) {
  return CallIn(*frame(), name, arguments);
}

FakePage::CallResult FakePage::CallIn(FakeFrame& frame,
                                      const std::string& name,
                                      const CefV8ValueList& arguments) {
  CefRefPtr<CefV8Context> context = frame.GetV8Context();
  if (!context)
    return {};
  // Entered only for the lookup; CallFunction then enters the context the function was made in,
  // which may be another one.
  context->Enter();
  CefRefPtr<CefV8Value> fn = context->GetGlobal()->GetValue(name);
  context->Exit();
  if (!fn || !fn->IsFunction() || !fn->GetFunctionHandler())
    return {};
  return CallFunction(fn, arguments);
}

FakePage::CallResult FakePage::CallFunction(CefRefPtr<CefV8Value> fn,
                                            const CefV8ValueList& arguments) {
  CallResult result;
  auto* f = static_cast<FakeValue*>(fn.get());
  if (!f || !f->IsFunction() || !f->handler_)
    return result;
  result.found = true;
  // A function runs in the context it was made in; kept beyond its document, it does nothing.
  auto* context = static_cast<FakeContext*>(f->function_context_);
  // Answers found but not handled, which tells a dead function from a missing one.
  if (context && context->stale)
    return result;
  // A function made while no context was current has none of its own and runs in the page's main
  // context.
  CefRefPtr<CefV8Context> scope = context ? CefRefPtr<CefV8Context>(context) : this->context();
  scope->Enter();
  CefString exception;
  result.handled = f->handler_->Execute(f->function_name_, scope->GetGlobal(), arguments,
                                        result.value, exception);
  scope->Exit();
  result.exception = exception.ToString();
  // Drops a result the handler may have stored before answering false. An exception alone does not
  // clear the value, so tests should look at both.
  if (!result.handled)
    result.value = nullptr;
  return result;
}

std::string Describe(CefRefPtr<CefV8Value> value) {
  std::ostringstream out;
  DescribeInto(out, value);
  return out.str();
}

}  // namespace kelvo::engine::fake

using kelvo::engine::fake::ContextStack;
using kelvo::engine::fake::FakeValue;

// After entering A and then B, the current context is B and GetEnteredContext gives A; both are
// null when nothing is entered.
CefRefPtr<CefV8Context> CefV8Context::GetCurrentContext() {
  return ContextStack().empty() ? nullptr : ContextStack().back();
}
CefRefPtr<CefV8Context> CefV8Context::GetEnteredContext() {
  return ContextStack().empty() ? nullptr : ContextStack().front();
}
bool CefV8Context::InContext() {
  return !ContextStack().empty();
}

CefRefPtr<CefV8Value> CefV8Value::CreateUndefined() {
  return kelvo::engine::fake::Make(FakeValue::Kind::kUndefined);
}
CefRefPtr<CefV8Value> CefV8Value::CreateNull() {
  return kelvo::engine::fake::Make(FakeValue::Kind::kNull);
}
CefRefPtr<CefV8Value> CefV8Value::CreateBool(bool value) {
  auto* v = new FakeValue(FakeValue::Kind::kBool);
  v->bool_ = value;
  return v;
}
CefRefPtr<CefV8Value> CefV8Value::CreateInt(std::int32_t value) {
  // A double holds every 32-bit integer exactly, so nothing is lost. CreateInt(5) therefore also
  // answers true to IsUInt and IsDouble.
  return CreateDouble(value);
}
CefRefPtr<CefV8Value> CefV8Value::CreateUInt(std::uint32_t value) {
  return CreateDouble(value);
}
CefRefPtr<CefV8Value> CefV8Value::CreateDouble(double value) {
  auto* v = new FakeValue(FakeValue::Kind::kNumber);
  v->number_ = value;
  return v;
}
CefRefPtr<CefV8Value> CefV8Value::CreateString(const CefString& value) {
  auto* v = new FakeValue(FakeValue::Kind::kString);
  v->string_ = value.ToString();
  return v;
}
CefRefPtr<CefV8Value> CefV8Value::CreateObject(std::nullptr_t) {
  return kelvo::engine::fake::Make(FakeValue::Kind::kObject);
}
CefRefPtr<CefV8Value> CefV8Value::CreateArray(int length) {
  auto* v = new FakeValue(FakeValue::Kind::kArray);
  for (int i = 0; i < length; ++i)
    v->elements_.push_back(CreateUndefined());
  return v;
}
CefRefPtr<CefV8Value> CefV8Value::CreateFunction(const CefString& name,
                                                 CefRefPtr<CefV8Handler> handler) {
  if (!handler)
    return nullptr;
  auto* v = new FakeValue(FakeValue::Kind::kFunction);
  v->function_name_ = name;
  v->handler_ = handler;
  // Fixes whose origin the function speaks with when CallFunction runs it, so create functions
  // inside a Scope or between Enter and Exit.
  v->function_context_ = CefV8Context::GetCurrentContext().get();
  return v;
}

// Both sides of the browser-process questions live in this one process: a question goes straight
// to the handler, with the origin of the context whose function runs, as the engine sends it.
namespace kelvo::engine {

namespace {

BrowserQueryHandler& FakeQueryHandler() {
  static BrowserQueryHandler handler;
  return handler;
}

}  // namespace

// The handler is static and outlives any page, so it stays in force for later tests until another
// is set.
void SetBrowserQueryHandler(BrowserQueryHandler handler) {
  FakeQueryHandler() = std::move(handler);
}

std::optional<std::string> QueryBrowserProcess(const std::string& question) {
  auto* context = static_cast<fake::FakeContext*>(CefV8Context::GetCurrentContext().get());
  // No answer is given outside a context, from a replaced document or with no handler set.
  // Otherwise the handler runs before this returns.
  if (context == nullptr || context->stale || !FakeQueryHandler())
    return std::nullopt;
  return FakeQueryHandler()(question, context->origin());
}

}  // namespace kelvo::engine
