// JavaScript contexts, values and native functions in a web process, over JavaScriptCore.
//
// Render thread only. A value keeps its context alive; a value whose context has gone answers
// every query with its empty value.
#pragma once

#include <vector>

#include "platform/engine/cef_base.h"
#include "platform/engine/cef_string.h"
#include "platform/engine/cef_types.h"

class ZurErudavu;
class CefFrame;
class CefV8Value;
using CefV8ValueList = std::vector<CefRefPtr<CefV8Value>>;

class CefV8Context : public CefBaseRefCounted {
 public:
  // The context whose script is running (inside a native function or a handler of this layer),
  // else the context most recently entered by this layer; null outside any.
  static CefRefPtr<CefV8Context> GetCurrentContext();
  static CefRefPtr<CefV8Context> GetEnteredContext();
  static bool InContext();

  virtual bool IsValid() = 0;
  // Makes this the current context until the matching Exit (values are created in it).
  virtual bool Enter() = 0;
  virtual bool Exit() = 0;
  virtual CefRefPtr<ZurErudavu> GetBrowser() = 0;
  virtual CefRefPtr<CefFrame> GetFrame() = 0;
  // The context's global object (the page's `window`).
  virtual CefRefPtr<CefV8Value> GetGlobal() = 0;
  virtual bool IsSame(CefRefPtr<CefV8Context> that) = 0;
  // Runs `code` in this context; false with `exception` set to the error's message when it threw.
  virtual bool Eval(const CefString& code,
                    const CefString& script_url,
                    int start_line,
                    CefRefPtr<CefV8Value>& retval,
                    CefString& exception) = 0;
};

// The native side of a function made with CefV8Value::CreateFunction.
// Reported to OnUncaughtException (which this layer does not call: JavaScriptCore's GLib interface
// reports no uncaught exceptions).
class CefV8Exception : public CefBaseRefCounted {
 public:
  virtual CefString GetMessage() = 0;
};
class CefV8StackTrace : public CefBaseRefCounted {};

class CefV8Handler : public CefBaseRefCounted {
 public:
  // `name` is the function's name, `object` the receiver (the context's global object: native
  // functions here see no other `this`). Answer true when handled: `retval` then goes to the
  // page (undefined when left null) and a non-empty `exception` is thrown in it. Answer false
  // and the page gets undefined.
  virtual bool Execute(const CefString& name,
                       CefRefPtr<CefV8Value> object,
                       const CefV8ValueList& arguments,
                       CefRefPtr<CefV8Value>& retval,
                       CefString& exception) = 0;
};

class CefV8Value : public CefBaseRefCounted {
 public:
  using PropertyAttribute = cef_v8_propertyattribute_t;

  // Values are made in the current context (CefV8Context::GetCurrentContext); without one they
  // are null.
  static CefRefPtr<CefV8Value> CreateUndefined();
  static CefRefPtr<CefV8Value> CreateNull();
  static CefRefPtr<CefV8Value> CreateBool(bool value);
  static CefRefPtr<CefV8Value> CreateInt(std::int32_t value);
  static CefRefPtr<CefV8Value> CreateUInt(std::uint32_t value);
  static CefRefPtr<CefV8Value> CreateDouble(double value);
  static CefRefPtr<CefV8Value> CreateString(const CefString& value);
  static CefRefPtr<CefV8Value> CreateObject(std::nullptr_t accessor = nullptr);
  static CefRefPtr<CefV8Value> CreateArray(int length);
  // A native function of the current context's document; null when that document is no longer
  // its frame's. Called after that document was replaced (the frame navigated) or its frame
  // removed, it does nothing and gives undefined: its handler never acts for another document.
  static CefRefPtr<CefV8Value> CreateFunction(const CefString& name,
                                              CefRefPtr<CefV8Handler> handler);

  virtual bool IsValid() = 0;
  virtual bool IsUndefined() = 0;
  virtual bool IsNull() = 0;
  virtual bool IsBool() = 0;
  virtual bool IsInt() = 0;     // a number that is a whole value in the signed 32-bit range
  virtual bool IsUInt() = 0;    // a number that is a whole value in the unsigned 32-bit range
  virtual bool IsDouble() = 0;  // any number
  virtual bool IsDate() = 0;
  virtual bool IsString() = 0;
  virtual bool IsObject() = 0;  // objects, arrays and functions
  virtual bool IsArray() = 0;
  virtual bool IsFunction() = 0;
  virtual bool IsSame(CefRefPtr<CefV8Value> that) = 0;

  // Getters answer 0, false or an empty string for a value of another type.
  virtual bool GetBoolValue() = 0;
  virtual std::int32_t GetIntValue() = 0;
  virtual std::uint32_t GetUIntValue() = 0;
  virtual double GetDoubleValue() = 0;
  virtual CefString GetStringValue() = 0;

  // Objects. A getter that throws, or any call on a non-object, gives a null pointer or false.
  virtual bool HasValue(const CefString& key) = 0;
  virtual bool DeleteValue(const CefString& key) = 0;
  virtual CefRefPtr<CefV8Value> GetValue(const CefString& key) = 0;
  virtual CefRefPtr<CefV8Value> GetValue(int index) = 0;
  virtual bool SetValue(const CefString& key,
                        CefRefPtr<CefV8Value> value,
                        PropertyAttribute attribute) = 0;
  virtual bool SetValue(int index, CefRefPtr<CefV8Value> value) = 0;
  // Own enumerable string keys, in the object's order.
  virtual bool GetKeys(std::vector<CefString>& keys) = 0;
  virtual int GetArrayLength() = 0;
  virtual CefString GetFunctionName() = 0;
  virtual CefRefPtr<CefV8Handler> GetFunctionHandler() = 0;
  // Calls a function with `object` as this (the global object when null).
  virtual CefRefPtr<CefV8Value> ExecuteFunction(CefRefPtr<CefV8Value> object,
                                                const CefV8ValueList& arguments) = 0;
};
