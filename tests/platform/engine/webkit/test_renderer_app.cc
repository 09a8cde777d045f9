// The renderer application of the engine tests, loaded into every web process of the tests. It
// installs native functions on every frame's window:
//   kelvoEcho(v)          returns v unchanged
//   kelvoKinds(...)       returns a text naming the kind of each argument, e.g. "string,int"
//   kelvoMake()           returns an object holding one value of every kind
//   kelvoSend(name, ...)  sends a process message `name` with the other arguments to the browser,
//                         returns whether it was sent
//   kelvoWriteFile(p, t)  writes text t to file p (a record as the client writes them: a
//                         temporary file renamed into place), returns whether it worked
//   kelvoReadFile(p)      returns the text of file p, or null
//   kelvoThrow()          throws "native failure"
//   kelvoDecline()        is not handled (the page gets undefined)
// and answers process messages from the browser:
//   "echo"     sent back as "echo-reply" with the same arguments
//   "deliver"  its arguments become JavaScript values passed to the page's onKelvoMessage(...)
//   "pid"      answered by "pid-reply" with the web process's id
//   "visit"    sets attribute args[1] of the element with id args[0] to args[2] in the main frame,
//              then answers "visited" with whether the element existed
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/engine/cef_app.h"
#include "platform/engine/process_identity.h"

namespace {

// Declared ahead because lists and dictionaries nest in each other: PutInList calls both ToList
// and ToDictionary, and each of them calls PutInList again.
CefRefPtr<CefDictionaryValue> ToDictionary(CefRefPtr<CefV8Value> object, int depth);

void PutInList(CefRefPtr<CefListValue> list, std::size_t i, CefRefPtr<CefV8Value> v, int depth);

// Elements keep their indexes and go one level deeper than the array, which is what lets PutInList
// end the recursion.
CefRefPtr<CefListValue> ToList(CefRefPtr<CefV8Value> array, int depth) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  for (int i = 0; i < array->GetArrayLength(); ++i) {
    PutInList(list, static_cast<std::size_t>(i), array->GetValue(i), depth + 1);
  }
  return list;
}

// Stores one JavaScript value at index i as the matching list type. The order of the tests
// matters: arrays are objects in JavaScript too, so they must be caught before the object branch,
// and integers are tried before doubles.
void PutInList(CefRefPtr<CefListValue> list, std::size_t i, CefRefPtr<CefV8Value> v, int depth) {
  // Ends the recursion, also for an object that refers to itself. An argument of kelvoSend starts
  // at depth 0, so in [[[[[7]]]]] the five arrays have depths 0 to 4, and the 7 at depth 5 becomes
  // null.
  if (!v || depth > 4) {
    list->SetNull(i);
  } else if (v->IsString()) {
    list->SetString(i, v->GetStringValue());
  } else if (v->IsInt()) {
    list->SetInt(i, v->GetIntValue());
  } else if (v->IsDouble()) {
    list->SetDouble(i, v->GetDoubleValue());
  } else if (v->IsBool()) {
    list->SetBool(i, v->GetBoolValue());
  } else if (v->IsArray()) {
    list->SetList(i, ToList(v, depth));
  } else if (v->IsObject() && !v->IsFunction()) {
    list->SetDictionary(i, ToDictionary(v, depth));
  } else {
    // Functions, undefined and null end up here. Storing null rather than skipping them keeps the
    // later arguments at their own indexes.
    list->SetNull(i);
  }
}

// Converts each property through a list of one item, so that PutInList alone decides on types and
// depth, then copies the result into the dictionary under its key.
CefRefPtr<CefDictionaryValue> ToDictionary(CefRefPtr<CefV8Value> object, int depth) {
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  std::vector<CefString> keys;
  object->GetKeys(keys);
  for (const auto& key : keys) {
    CefRefPtr<CefListValue> one = CefListValue::Create();
    PutInList(one, 0, object->GetValue(key), depth + 1);
    switch (one->GetType(0)) {
      case VTYPE_STRING:
        dict->SetString(key, one->GetString(0));
        break;
      case VTYPE_INT:
        dict->SetInt(key, one->GetInt(0));
        break;
      case VTYPE_DOUBLE:
        dict->SetDouble(key, one->GetDouble(0));
        break;
      case VTYPE_BOOL:
        dict->SetBool(key, one->GetBool(0));
        break;
      case VTYPE_LIST:
        dict->SetList(key, one->GetList(0));
        break;
      case VTYPE_DICTIONARY:
        dict->SetDictionary(key, one->GetDictionary(0));
        break;
      // Holds what PutInList turned into null, such as a function or a value nested too deep; the
      // key itself is kept.
      default:
        dict->SetNull(key);
        break;
    }
  }
  return dict;
}

// The way back from list items to JavaScript values, used for "deliver". It creates arrays and
// objects, so the caller must have entered a context first.
CefRefPtr<CefV8Value> FromList(CefRefPtr<CefListValue> list, std::size_t i) {
  switch (list->GetType(i)) {
    case VTYPE_STRING:
      return CefV8Value::CreateString(list->GetString(i));
    case VTYPE_INT:
      return CefV8Value::CreateInt(list->GetInt(i));
    case VTYPE_DOUBLE:
      return CefV8Value::CreateDouble(list->GetDouble(i));
    case VTYPE_BOOL:
      return CefV8Value::CreateBool(list->GetBool(i));
    case VTYPE_LIST: {
      CefRefPtr<CefListValue> inner = list->GetList(i);
      CefRefPtr<CefV8Value> array = CefV8Value::CreateArray(static_cast<int>(inner->GetSize()));
      // Each element goes through FromList again, so lists within lists are rebuilt at any depth.
      for (std::size_t k = 0; k < inner->GetSize(); ++k) {
        array->SetValue(static_cast<int>(k), FromList(inner, k));
      }
      return array;
    }
    case VTYPE_DICTIONARY: {
      CefRefPtr<CefDictionaryValue> dict = list->GetDictionary(i);
      CefRefPtr<CefV8Value> object = CefV8Value::CreateObject();
      CefDictionaryValue::KeyList keys;
      dict->GetKeys(keys);
      for (const auto& key : keys) {
        // A scalar entry moves into a list of one item, so that the scalar cases above convert it
        // as they do a list element.
        CefRefPtr<CefListValue> one = CefListValue::Create();
        if (dict->GetType(key) == VTYPE_STRING)
          one->SetString(0, dict->GetString(key));
        if (dict->GetType(key) == VTYPE_INT)
          one->SetInt(0, dict->GetInt(key));
        if (dict->GetType(key) == VTYPE_DOUBLE)
          one->SetDouble(0, dict->GetDouble(key));
        if (dict->GetType(key) == VTYPE_BOOL)
          one->SetBool(0, dict->GetBool(key));
        if (dict->GetType(key) == VTYPE_NULL)
          one->SetNull(0);
        object->SetValue(key, FromList(one, 0), V8_PROPERTY_ATTRIBUTE_NONE);
      }
      return object;
    }
    // Null has no case of its own. An undefined value that PutInList stored as null therefore
    // comes back as null, not as undefined.
    default:
      return CefV8Value::CreateNull();
  }
}

// Names the first kind that fits, so the narrow tests come before the wide ones: int before
// double, and function, array and date before object, since in JavaScript those three are objects
// as well.
std::string KindOf(CefRefPtr<CefV8Value> v) {
  if (!v)
    return "none";
  if (v->IsUndefined())
    return "undefined";
  if (v->IsNull())
    return "null";
  if (v->IsBool())
    return "bool";
  if (v->IsInt())
    return "int";
  if (v->IsDouble())
    return "double";
  if (v->IsString())
    return "string";
  if (v->IsFunction())
    return "function";
  if (v->IsArray())
    return "array";
  if (v->IsDate())
    return "date";
  if (v->IsObject())
    return "object";
  return "unknown";
}

// One handler serves all the native functions and tells them apart by name. Returning true means
// the call was handled, with its result in retval or its error in exception; returning false
// leaves it unhandled.
class TestHandler : public CefV8Handler {
 public:
  bool Execute(const CefString& name,
               CefRefPtr<CefV8Value>,
               const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval,
               CefString& exception) override {
    const std::string n = name.ToString();
    if (n == "kelvoEcho") {
      retval = arguments.empty() ? CefV8Value::CreateUndefined() : arguments[0];
      return true;
    }
    if (n == "kelvoKinds") {
      std::string kinds;
      // The comma is put before every kind but the first: ('a', 3, [1]) gives "string,int,array",
      // and a call without arguments gives an empty text.
      for (const auto& a : arguments)
        kinds += (kinds.empty() ? "" : ",") + KindOf(a);
      retval = CefV8Value::CreateString(kinds);
      return true;
    }
    if (n == "kelvoMake") {
      CefRefPtr<CefV8Value> o = CefV8Value::CreateObject();
      o->SetValue("s", CefV8Value::CreateString("文字"), V8_PROPERTY_ATTRIBUTE_NONE);
      o->SetValue("i", CefV8Value::CreateInt(-42), V8_PROPERTY_ATTRIBUTE_NONE);
      o->SetValue("d", CefV8Value::CreateDouble(1.5), V8_PROPERTY_ATTRIBUTE_NONE);
      o->SetValue("b", CefV8Value::CreateBool(true), V8_PROPERTY_ATTRIBUTE_NONE);
      o->SetValue("n", CefV8Value::CreateNull(), V8_PROPERTY_ATTRIBUTE_NONE);
      // Undefined is set beside null so that a page can check that the two stay distinct.
      o->SetValue("u", CefV8Value::CreateUndefined(), V8_PROPERTY_ATTRIBUTE_NONE);
      CefRefPtr<CefV8Value> a = CefV8Value::CreateArray(2);
      a->SetValue(0, CefV8Value::CreateInt(1));
      a->SetValue(1, CefV8Value::CreateString("x"));
      o->SetValue("a", a, V8_PROPERTY_ATTRIBUTE_NONE);
      // The last two properties differ in attributes, not in kind: "ro" resists assignment, and
      // "hidden" can be read by name but is left out when the keys are enumerated.
      o->SetValue("ro", CefV8Value::CreateInt(1), V8_PROPERTY_ATTRIBUTE_READONLY);
      o->SetValue("hidden", CefV8Value::CreateInt(1), V8_PROPERTY_ATTRIBUTE_DONTENUM);
      retval = o;
      return true;
    }
    if (n == "kelvoSend") {
      // Without a text as its first argument there is no message name, so the call is left
      // unhandled and nothing is sent.
      if (arguments.empty() || !arguments[0]->IsString())
        return false;
      CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create(arguments[0]->GetStringValue());
      for (std::size_t i = 1; i < arguments.size(); ++i) {
        // The name is not part of the message's arguments, so the rest move down by one: in
        // kelvoSend('post', t), t arrives at index 0.
        PutInList(m->GetArgumentList(), i - 1, arguments[i], 0);
      }
      // The handler keeps no browser of its own. It runs inside a call from a page, so the current
      // context leads to the browser that the calling page belongs to.
      retval = CefV8Value::CreateBool(
          CefV8Context::GetCurrentContext()->GetBrowser()->SendProcessMessage(PID_BROWSER, m));
      return true;
    }
    // With any other number of arguments this test fails and the call ends at the last return,
    // unhandled, instead of reading past the end of the list.
    if (n == "kelvoWriteFile" && arguments.size() == 2) {
      const std::string path = arguments[0]->GetStringValue().ToString();
      const std::string temporary = path + ".tmp";
      bool written = false;
      {
        // The stream lives in a block of its own so that the file is closed before the rename. The
        // flush comes before the check because buffered text may not have met a write error yet.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << arguments[1]->GetStringValue().ToString();
        written = static_cast<bool>(out.flush());
      }
      // The rename runs only after a complete write, so a failed one leaves the old record as it
      // was. The temporary file lies in the same folder, where a rename replaces the target in one
      // step and readers never see half a record.
      written = written && std::rename(temporary.c_str(), path.c_str()) == 0;
      retval = CefV8Value::CreateBool(written);
      return true;
    }
    if (n == "kelvoReadFile" && arguments.size() == 1) {
      std::ifstream in(arguments[0]->GetStringValue().ToString(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      // The text is read through the buffer, which leaves the state of `in` as opening the file
      // set it. A file that cannot be opened thus gives null, while an empty one gives an empty
      // text.
      retval = in ? CefV8Value::CreateString(text.str()) : CefV8Value::CreateNull();
      return true;
    }
    if (n == "kelvoThrow") {
      // Still returns true: the call counts as handled, and the exception text is what makes it
      // throw in the page.
      exception = "native failure";
      return true;
    }
    return false;  // kelvoDecline
  }
  IMPLEMENT_REFCOUNTING(TestHandler);
};

// Visit is handed only the document, so the visitor holds references to the browser it answers and
// to the arguments that say what to change.
class Visitor : public CefDOMVisitor {
 public:
  Visitor(CefRefPtr<ZurErudavu> browser, CefRefPtr<CefListValue> args)
      : browser_(browser), args_(args) {}
  void Visit(CefRefPtr<CefDOMDocument> document) override {
    CefRefPtr<CefDOMNode> node = document->GetElementById(args_->GetString(0));
    if (node)
      node->SetElementAttribute(args_->GetString(1), args_->GetString(2));
    CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create("visited");
    // The answer goes out whether or not the element was found, so the browser side need not tell
    // a missing element from a lost message. Index 1 carries the node's value, or an empty text
    // without a node.
    m->GetArgumentList()->SetBool(0, node != nullptr);
    m->GetArgumentList()->SetString(1, node ? node->GetValue() : CefString());
    browser_->SendProcessMessage(PID_BROWSER, m);
  }

 private:
  CefRefPtr<ZurErudavu> browser_;
  CefRefPtr<CefListValue> args_;
  IMPLEMENT_REFCOUNTING(Visitor);
};

// The application is its own render process handler, so both roles share one object and one
// reference count.
class TestRendererApp : public CefApp, public CefRenderProcessHandler {
 public:
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

  // Runs for each new script context, so a frame that gets a new one receives the functions again,
  // with a new handler.
  void OnContextCreated(CefRefPtr<ZurErudavu>,
                        CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override {
    CefRefPtr<CefV8Value> global = context->GetGlobal();
    CefRefPtr<CefV8Handler> handler = new TestHandler();
    for (const char* name : {"kelvoEcho", "kelvoKinds", "kelvoMake", "kelvoSend", "kelvoThrow",
                             "kelvoDecline", "kelvoWriteFile", "kelvoReadFile"}) {
      global->SetValue(name, CefV8Value::CreateFunction(name, handler), V8_PROPERTY_ATTRIBUTE_NONE);
    }
    // What the layer said this frame's address is when its context was made.
    global->SetValue("kelvoFrameUrl", CefV8Value::CreateString(frame->GetURL()),
                     V8_PROPERTY_ATTRIBUTE_READONLY);
  }

  // Dispatches on the message name and returns true for the names it knows, even when nothing
  // could be done; other messages are reported as unhandled.
  bool OnProcessMessageReceived(CefRefPtr<ZurErudavu> browser,
                                CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    const std::string name = message->GetName().ToString();
    if (name == "echo") {
      CefRefPtr<CefProcessMessage> reply = CefProcessMessage::Create("echo-reply");
      CefRefPtr<CefListValue> args = message->GetArgumentList();
      // Values are copied one by one by type, each to the index it came from. A type without a
      // case becomes null there, so the arguments after it do not shift.
      for (std::size_t i = 0; i < args->GetSize(); ++i) {
        switch (args->GetType(i)) {
          case VTYPE_STRING:
            reply->GetArgumentList()->SetString(i, args->GetString(i));
            break;
          case VTYPE_INT:
            reply->GetArgumentList()->SetInt(i, args->GetInt(i));
            break;
          case VTYPE_DOUBLE:
            reply->GetArgumentList()->SetDouble(i, args->GetDouble(i));
            break;
          case VTYPE_BOOL:
            reply->GetArgumentList()->SetBool(i, args->GetBool(i));
            break;
          case VTYPE_DICTIONARY:
            // The original dictionary belongs to the received message, so the reply takes a copy;
            // `false` keeps empty children in it.
            reply->GetArgumentList()->SetDictionary(i, args->GetDictionary(i)->Copy(false));
            break;
          default:
            reply->GetArgumentList()->SetNull(i);
            break;
        }
      }
      browser->SendProcessMessage(PID_BROWSER, reply);
      return true;
    }
    if (name == "deliver") {
      // A message arrives outside any script call, so the page's context must be entered before
      // values are made or its function is called. If that is impossible, the message is dropped
      // but still counts as handled.
      CefRefPtr<CefV8Context> context = browser->GetMainFrame()->GetV8Context();
      if (!context || !context->Enter())
        return true;
      CefRefPtr<CefListValue> args = message->GetArgumentList();
      CefV8ValueList values;
      for (std::size_t i = 0; i < args->GetSize(); ++i)
        values.push_back(FromList(args, i));
      // A page that has not defined onKelvoMessage as a function is passed over without an error.
      CefRefPtr<CefV8Value> fn = context->GetGlobal()->GetValue("onKelvoMessage");
      if (fn && fn->IsFunction())
        fn->ExecuteFunction(nullptr, values);
      // Every successful Enter needs its Exit; no return lies between the two, so the context is
      // not left entered.
      context->Exit();
      return true;
    }
    if (name == "pid") {
      CefRefPtr<CefProcessMessage> reply = CefProcessMessage::Create("pid-reply");
      reply->GetArgumentList()->SetInt(0, static_cast<int>(getpid()));
      // In the sandbox that id is the process's own namespace's: its start time tells it apart.
      const auto identity = kelvo::engine::OwnProcessIdentity();
      // Sent as text beside the id, and left empty when the process's identity could not be found.
      reply->GetArgumentList()->SetString(
          1, identity ? std::to_string(identity->start_ticks) : std::string());
      browser->SendProcessMessage(PID_BROWSER, reply);
      return true;
    }
    if (name == "visit") {
      // No answer is sent from here: "visited" comes from the visitor, once it has been given the
      // document.
      browser->GetMainFrame()->VisitDOM(new Visitor(browser, message->GetArgumentList()));
      return true;
    }
    return false;
  }

  IMPLEMENT_REFCOUNTING(TestRendererApp);
};

}  // namespace

// The entry point through which a web process gets its application; the command line plays no part
// in the choice.
CefRefPtr<CefApp> CefCreateRendererApplication(CefRefPtr<CefCommandLine>) {
  return new TestRendererApp();
}
