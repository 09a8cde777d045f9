#include "platform/engine/renderer/native_function.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/engine/renderer/document_origin.h"
#include "platform/engine/renderer/extension_state.h"

namespace kelvo::engine::renderer {
inline namespace {

class JsString {
 public:
  explicit JsString(const char* utf8) : string_(JSStringCreateWithUTF8CString(utf8)) {}
  explicit JsString(std::u16string_view utf16)
      : string_(JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(utf16.data()),
                                             utf16.size())) {}
  ~JsString() { JSStringRelease(string_); }
  JsString(const JsString&) = delete;
  JsString& operator=(const JsString&) = delete;
  JSStringRef get() const { return string_; }

 private:
  JSStringRef string_;
};

// The frame's global context in the page's own script world: the document's identity on the C
// API. The GLib interface offers no way from its context to this one.
JSGlobalContextRef FrameGlobalContext(WebKitFrame* frame) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSGlobalContextRef context = webkit_frame_get_javascript_global_context(frame);
  G_GNUC_END_IGNORE_DEPRECATIONS
  return context;
}

bool TakeGlibException(JSCContext* context) {
  if (!jsc_context_get_exception(context))
    return false;
  jsc_context_clear_exception(context);
  return true;
}

// What a function carries. As with the GLib interface's functions, it names its frame instead of
// holding a context (which would keep the document alive for ever). `document` is compared, never
// used: the function's own structure keeps that global object alive, so no other document can
// have its address while the function lives.
struct DirectFunction {
  CefString name;
  CefRefPtr<CefV8Handler> handler;
  int browser_id = 0;
  std::uint64_t frame_id = 0;
  JSGlobalContextRef document = nullptr;
  std::string origin;
};

// The one crossing through the global object, for the bridge's own object: a name nobody else
// uses, defined and removed with no script run in between.
JSCValue* CrossThroughGlobal(JSGlobalContextRef document, JSObjectRef crossing, JSCContext* jsc) {
  gchar* uuid = g_uuid_string_random();
  const std::string name = std::string("__kelvo_") + uuid;
  g_free(uuid);
  JSObjectRef global = JSContextGetGlobalObject(document);
  const JsString key(name.c_str());
  JSValueRef exception = nullptr;
  JSObjectSetProperty(document, global, key.get(), crossing, kJSPropertyAttributeDontEnum,
                      &exception);
  JSCValue* crossed = exception ? nullptr : jsc_context_get_value(jsc, name.c_str());
  if (TakeGlibException(jsc) && crossed) {
    g_object_unref(crossed);
    crossed = nullptr;
  }
  JSObjectDeleteProperty(document, global, key.get(), nullptr);
  return crossed;
}

// An argument from the page.
CefRefPtr<CefV8Value> FromPage(JSContextRef ctx, JSValueRef value, const DocumentBridge& bridge) {
  JSCContext* jsc = bridge.context();
  V8Primitive primitive;
  switch (JSValueGetType(ctx, value)) {
    case kJSTypeUndefined:
      break;
    case kJSTypeNull:
      primitive.kind = V8Primitive::Kind::kNull;
      break;
    case kJSTypeBoolean:
      primitive.kind = V8Primitive::Kind::kBool;
      primitive.boolean = JSValueToBoolean(ctx, value);
      break;
    case kJSTypeNumber:
      primitive.kind = V8Primitive::Kind::kNumber;
      primitive.number = JSValueToNumber(ctx, value, nullptr);
      break;
    case kJSTypeString:
      if (JSStringRef text = JSValueToStringCopy(ctx, value, nullptr)) {
        primitive.kind = V8Primitive::Kind::kString;
        primitive.text =
            std::u16string_view(reinterpret_cast<const char16_t*>(JSStringGetCharactersPtr(text)),
                                JSStringGetLength(text));
        JSStringRelease(text);
      }
      break;
    default:
      // Objects, symbols, big integers. One that cannot cross reads as undefined.
      if (JSCValue* crossed = bridge.ToGlib(value))
        return AdoptValue(crossed);
      break;
  }
  return new V8ValueImpl(jsc, std::move(primitive));
}

// A handler's result for the page; a value of another context cannot cross and gives undefined.
JSValueRef ToPage(JSContextRef ctx,
                  const CefRefPtr<CefV8Value>& result,
                  const DocumentBridge& bridge) {
  JSCContext* jsc = bridge.context();
  auto* impl = static_cast<V8ValueImpl*>(result.get());
  if (const V8Primitive* primitive = impl->primitive()) {
    if (impl->primitive_context() != jsc)
      return JSValueMakeUndefined(ctx);
    switch (primitive->kind) {
      case V8Primitive::Kind::kUndefined:
        return JSValueMakeUndefined(ctx);
      case V8Primitive::Kind::kNull:
        return JSValueMakeNull(ctx);
      case V8Primitive::Kind::kBool:
        return JSValueMakeBoolean(ctx, primitive->boolean);
      case V8Primitive::Kind::kNumber:
        return JSValueMakeNumber(ctx, primitive->number);
      case V8Primitive::Kind::kString:
        return JSValueMakeString(ctx, JsString(primitive->text.ToString16()).get());
    }
  }
  JSCValue* value = impl->value();
  return value ? bridge.FromGlib(value) : JSValueMakeUndefined(ctx);
}

// The frame is still part of its page and shows a document of the origin the function was made
// for (worked out once per document).
bool StillOfItsOrigin(const DirectFunction& function, WebKitFrame* frame) {
  return FrameIsAttached(frame) && FrameOrigin(frame) == function.origin;
}

JSValueRef CallDirectFunction(JSContextRef ctx,
                              JSObjectRef function,
                              JSObjectRef /*receiver*/,
                              size_t argument_count,
                              const JSValueRef arguments[],
                              JSValueRef* exception) {
  auto* data = static_cast<DirectFunction*>(JSObjectGetPrivate(function));
  ExtensionState* state = ExtensionState::Get();
  WebKitFrame* frame = data && state ? state->FindFrame(data->frame_id) : nullptr;
  // A page can keep a function of a frame and call it after that frame went or moved on to
  // another document, of another origin or not. Such a function acts for nobody: its handler is
  // not run, so nothing is sent or answered in the name of the frame's new document.
  if (!frame || FrameGlobalContext(frame) != data->document || !StillOfItsOrigin(*data, frame))
    return JSValueMakeUndefined(ctx);
  // The call keeps the bridge: the handler may run scripts that remove the frame.
  const std::shared_ptr<const DocumentBridge> bridge = state->Bridge(frame, data->document);
  if (!bridge)
    return JSValueMakeUndefined(ctx);
  CefRefPtr<V8ContextImpl> context =
      new V8ContextImpl(bridge->context(), frame, data->browser_id, data->origin);
  ScopedContext scope(context);

  CefV8ValueList values;
  values.reserve(argument_count);
  for (size_t i = 0; i < argument_count; ++i)
    values.push_back(FromPage(ctx, arguments[i], *bridge));
  CefRefPtr<CefV8Value> result;
  CefString message;
  const bool handled = data->handler && data->handler->Execute(data->name, context->GetGlobal(),
                                                               values, result, message);
  if (handled && !message.empty()) {
    JSValueRef text = JSValueMakeString(ctx, JsString(message.ToString16()).get());
    *exception = JSObjectMakeError(ctx, 1, &text, nullptr);
    return JSValueMakeUndefined(ctx);
  }
  return handled && result ? ToPage(ctx, result, *bridge) : JSValueMakeUndefined(ctx);
}

void FinalizeDirectFunction(JSObjectRef function) {
  delete static_cast<DirectFunction*>(JSObjectGetPrivate(function));
}

JSValueRef DoNothing(JSContextRef ctx,
                     JSObjectRef /*function*/,
                     JSObjectRef /*receiver*/,
                     size_t /*argument_count*/,
                     const JSValueRef /*arguments*/[],
                     JSValueRef* /*exception*/) {
  return JSValueMakeUndefined(ctx);
}

// Made once per process and never changed.
JSClassRef DirectFunctionClass() {
  static JSClassRef klass = [] {
    JSClassDefinition definition = kJSClassDefinitionEmpty;
    definition.attributes = kJSClassAttributeNoAutomaticPrototype;
    definition.className = "Function";
    definition.finalize = FinalizeDirectFunction;
    definition.callAsFunction = CallDirectFunction;
    return JSClassCreate(&definition);
  }();
  return klass;
}

}  // namespace

DocumentBridge::DocumentBridge(WebKitFrame* frame, JSGlobalContextRef document)
    : document_(document) {
  if (FrameGlobalContext(frame) != document)
    return;
  context_ = webkit_frame_get_js_context(frame);
  if (!context_)
    return;
  // No prototype: putting a value into it can reach no setter a page defined.
  JSObjectRef object = JSObjectMake(document, nullptr, nullptr);
  JSObjectSetPrototype(document, object, JSValueMakeNull(document));
  crossing_ = CrossThroughGlobal(document, object, context_);
  if (crossing_)
    crossing_object_ = object;
}

DocumentBridge::~DocumentBridge() {
  if (crossing_)
    g_object_unref(crossing_);
  if (context_)
    g_object_unref(context_);
}

JSCValue* DocumentBridge::ToGlib(JSValueRef value) const {
  if (!crossing_)
    return nullptr;
  JSValueRef exception = nullptr;
  JSObjectSetPropertyAtIndex(document_, crossing_object_, 0, value, &exception);
  JSCValue* crossed = exception ? nullptr : jsc_value_object_get_property_at_index(crossing_, 0);
  if (TakeGlibException(context_) && crossed) {
    g_object_unref(crossed);
    crossed = nullptr;
  }
  JSObjectSetPropertyAtIndex(document_, crossing_object_, 0, JSValueMakeUndefined(document_),
                             nullptr);
  return crossed;
}

JSValueRef DocumentBridge::FromGlib(JSCValue* value) const {
  if (!crossing_ || jsc_value_get_context(value) != context_)
    return JSValueMakeUndefined(document_);
  jsc_value_object_set_property_at_index(crossing_, 0, value);
  if (TakeGlibException(context_))
    return JSValueMakeUndefined(document_);
  JSValueRef crossed = JSObjectGetPropertyAtIndex(document_, crossing_object_, 0, nullptr);
  JSObjectSetPropertyAtIndex(document_, crossing_object_, 0, JSValueMakeUndefined(document_),
                             nullptr);
  return crossed ? crossed : JSValueMakeUndefined(document_);
}

CefRefPtr<CefV8Value> MakeNativeFunction(const CefRefPtr<V8ContextImpl>& context,
                                         const CefString& name,
                                         const CefRefPtr<CefV8Handler>& handler) {
  WebKitFrame* frame = context->frame();
  JSCContext* jsc = context->context();
  if (!frame || !jsc)
    return nullptr;
  ExtensionState* state = ExtensionState::Get();
  JSGlobalContextRef document = FrameGlobalContext(frame);
  const std::shared_ptr<const DocumentBridge> bridge =
      state && document ? state->Bridge(frame, document) : nullptr;
  // Another script world, or a context of a document the frame no longer shows.
  if (!bridge || bridge->context() != jsc)
    return nullptr;

  auto data = std::make_unique<DirectFunction>();
  data->name = name;
  data->handler = handler;
  data->browser_id = context->browser_id();
  data->frame_id = webkit_frame_get_id(frame);
  data->document = document;
  data->origin = context->origin();
  // From here the function owns its data: it is freed when the function is collected.
  JSObjectRef function = JSObjectMake(document, DirectFunctionClass(), data.release());
  // What pages see of a function: its name, and Function.prototype (call, apply, bind). The name
  // goes first: Function.prototype's own read-only name would refuse it afterwards.
  const JsString name_key("name");
  JSObjectSetProperty(document, function, name_key.get(),
                      JSValueMakeString(document, JsString(name.ToString16()).get()),
                      kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontEnum, nullptr);
  JSObjectRef any_function = JSObjectMakeFunctionWithCallback(document, nullptr, DoNothing);
  JSObjectSetPrototype(document, function, JSObjectGetPrototype(document, any_function));

  JSCValue* crossed = bridge->ToGlib(function);
  if (!crossed)
    return nullptr;
  CefRefPtr<CefV8Value> wrapped = AdoptValue(crossed);
  static_cast<V8ValueImpl*>(wrapped.get())->SetFunction(name, handler);
  return wrapped;
}

}  // namespace kelvo::engine::renderer
