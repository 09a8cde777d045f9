// CefV8Context and CefV8Value over JavaScriptCore's GLib API. Render thread only.
#pragma once

#include <jsc/jsc.h>
#include <webkit2/webkit-web-extension.h>

#include <optional>
#include <string>

#include "platform/engine/cef_v8.h"

namespace kelvo::engine::renderer {

class V8ContextImpl : public CefV8Context {
 public:
  // Takes its own references to `context` and `frame`; `browser_id` finds the browser later.
  // The origin is the frame's as it is now, when the context is (still) the frame's document.
  V8ContextImpl(JSCContext* context, WebKitFrame* frame, int browser_id);
  // The same, for a caller that has just worked out the frame's origin.
  V8ContextImpl(JSCContext* context, WebKitFrame* frame, int browser_id, std::string origin);
  ~V8ContextImpl() override;
  V8ContextImpl(const V8ContextImpl&) = delete;
  V8ContextImpl& operator=(const V8ContextImpl&) = delete;

  JSCContext* context() const { return context_; }
  WebKitFrame* frame() const { return frame_; }
  int browser_id() const { return browser_id_; }
  // Serialized origin of the document this context belongs to; "" when opaque.
  const std::string& origin() const { return origin_; }
  // True while the frame still shows the document of this context with the same origin: a
  // context of a document that was replaced, or of a frame that went, speaks for nobody.
  bool IsCurrentDocument() const;
  // The frame is still there and shows this context's document; says nothing of its origin.
  bool ShowsItsDocument() const;

  bool IsValid() override { return context_ != nullptr; }
  bool Enter() override;
  bool Exit() override;
  CefRefPtr<ZurErudavu> GetBrowser() override;
  CefRefPtr<CefFrame> GetFrame() override;
  CefRefPtr<CefV8Value> GetGlobal() override;
  bool IsSame(CefRefPtr<CefV8Context> that) override;
  bool Eval(const CefString& code,
            const CefString& script_url,
            int start_line,
            CefRefPtr<CefV8Value>& retval,
            CefString& exception) override;

 private:
  JSCContext* context_;
  WebKitFrame* frame_;
  int browser_id_;
  std::string origin_;
  IMPLEMENT_REFCOUNTING(V8ContextImpl);
};

// A primitive that has not been made a JavaScriptCore value yet: values handed to a page function
// and back need no JSCValue of their own unless someone asks for one.
struct V8Primitive {
  enum class Kind { kUndefined, kNull, kBool, kNumber, kString };
  Kind kind = Kind::kUndefined;
  bool boolean = false;
  double number = 0;
  CefString text;
};

class V8ValueImpl : public CefV8Value {
 public:
  // Takes a reference of its own to `value`.
  explicit V8ValueImpl(JSCValue* value);
  // A primitive of `context` (a reference is taken), made a JSCValue there when first needed.
  V8ValueImpl(JSCContext* context, V8Primitive primitive);
  // The global object of `context` (a reference is taken), fetched when first used.
  struct GlobalOf {};
  V8ValueImpl(GlobalOf, JSCContext* context);
  ~V8ValueImpl() override;
  V8ValueImpl(const V8ValueImpl&) = delete;
  V8ValueImpl& operator=(const V8ValueImpl&) = delete;

  // Null for null, and for the global of a context that has none.
  JSCValue* value() const;
  // The primitive this value holds, when it was made as one; else null.
  const V8Primitive* primitive() const { return primitive_ ? &*primitive_ : nullptr; }
  // The context of a primitive (borrowed); null for other values.
  JSCContext* primitive_context() const { return primitive_context_; }
  void SetFunction(CefString name, CefRefPtr<CefV8Handler> handler) {
    function_name_ = std::move(name);
    handler_ = std::move(handler);
  }

  bool IsValid() override {
    return primitive_ ? primitive_context_ != nullptr : value() != nullptr;
  }
  bool IsUndefined() override;
  bool IsNull() override;
  bool IsBool() override;
  bool IsInt() override;
  bool IsUInt() override;
  bool IsDouble() override;
  bool IsDate() override;
  bool IsString() override;
  bool IsObject() override;
  bool IsArray() override;
  bool IsFunction() override;
  bool IsSame(CefRefPtr<CefV8Value> that) override;
  bool GetBoolValue() override;
  std::int32_t GetIntValue() override;
  std::uint32_t GetUIntValue() override;
  double GetDoubleValue() override;
  CefString GetStringValue() override;
  bool HasValue(const CefString& key) override;
  bool DeleteValue(const CefString& key) override;
  CefRefPtr<CefV8Value> GetValue(const CefString& key) override;
  CefRefPtr<CefV8Value> GetValue(int index) override;
  bool SetValue(const CefString& key,
                CefRefPtr<CefV8Value> value,
                PropertyAttribute attribute) override;
  bool SetValue(int index, CefRefPtr<CefV8Value> value) override;
  bool GetKeys(std::vector<CefString>& keys) override;
  int GetArrayLength() override;
  CefString GetFunctionName() override;
  CefRefPtr<CefV8Handler> GetFunctionHandler() override { return handler_; }
  CefRefPtr<CefV8Value> ExecuteFunction(CefRefPtr<CefV8Value> object,
                                        const CefV8ValueList& arguments) override;

 private:
  bool Is(V8Primitive::Kind kind) const { return primitive_ && primitive_->kind == kind; }

  mutable JSCValue* value_ = nullptr;
  mutable JSCContext* global_of_ = nullptr;  // Until value_ is fetched from it.
  std::optional<V8Primitive> primitive_;
  JSCContext* primitive_context_ = nullptr;
  CefString function_name_;
  CefRefPtr<CefV8Handler> handler_;
  IMPLEMENT_REFCOUNTING(V8ValueImpl);
};

// The serialized origin of the document `frame` shows now (DocumentOrigin); "" when it has none of
// its own or without a frame.
std::string FrameOrigin(WebKitFrame* frame);

// Wraps a value (taking a reference); null for null.
CefRefPtr<CefV8Value> WrapValue(JSCValue* value);
// Wraps a value whose reference the caller hands over; null for null.
CefRefPtr<CefV8Value> AdoptValue(JSCValue* value);

}  // namespace kelvo::engine::renderer
