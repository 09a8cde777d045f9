#include "platform/engine/renderer/v8_impl.h"

#include <cmath>
#include <limits>
#include <memory>

#include "platform/engine/renderer/document_origin.h"
#include "platform/engine/renderer/extension_state.h"
#include "platform/engine/renderer/native_function.h"
#include "platform/engine/renderer/render_browser.h"

namespace kelvo::engine::renderer {
inline namespace {

// Strings that JavaScriptCore returns come from GLib's allocator, so they have to go back through
// g_free rather than delete.
struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

// A getter or a call may throw inside the page; the exception must not leak into the page's next
// script, so it is taken off the context here.
bool TakeException(JSCContext* context) {
  // True tells the caller that something was thrown and has now been dropped. Callers that must
  // report failure test it; IsDate, HasValue and IsSame call it only to clear the context.
  if (!context || !jsc_context_get_exception(context))
    return false;
  jsc_context_clear_exception(context);
  return true;
}

// The pointer is borrowed: the local reference ends on return, so a caller that keeps the context
// has to take a reference of its own.
JSCContext* CurrentJscContext() {
  ExtensionState* state = ExtensionState::Get();
  if (!state)
    return nullptr;
  CefRefPtr<V8ContextImpl> context = state->CurrentContext();
  return context ? context->context() : nullptr;
}

// Only ties the primitive to the context that is current now; no JSCValue is made here. That tie
// is permanent, and SetValue and ExecuteFunction later refuse the value in any other context.
CefRefPtr<CefV8Value> MakePrimitive(V8Primitive primitive) {
  JSCContext* jsc = CurrentJscContext();
  return jsc ? CefRefPtr<CefV8Value>(new V8ValueImpl(jsc, std::move(primitive))) : nullptr;
}

}  // namespace

CefRefPtr<CefV8Value> WrapValue(JSCValue* value) {
  return value ? CefRefPtr<CefV8Value>(new V8ValueImpl(value)) : nullptr;
}

// The wrapper takes its reference before the caller's is dropped: a count of 1 goes to 2 and back
// to 1. In the other order a freshly made value would be freed before it was wrapped.
CefRefPtr<CefV8Value> AdoptValue(JSCValue* value) {
  CefRefPtr<CefV8Value> wrapped = WrapValue(value);
  if (value)
    g_object_unref(value);
  return wrapped;
}

// --- V8ContextImpl ---

std::string FrameOrigin(WebKitFrame* frame) {
  return DocumentOrigin(frame);
}

// Context and frame may each be null; the methods that need the missing one then answer false or
// null.
V8ContextImpl::V8ContextImpl(JSCContext* context, WebKitFrame* frame, int browser_id)
    : context_(context ? JSC_CONTEXT(g_object_ref(context)) : nullptr),
      frame_(frame ? WEBKIT_FRAME(g_object_ref(frame)) : nullptr),
      browser_id_(browser_id),
      origin_(FrameOrigin(frame)) {}

V8ContextImpl::V8ContextImpl(JSCContext* context,
                             WebKitFrame* frame,
                             int browser_id,
                             std::string origin)
    : context_(context ? JSC_CONTEXT(g_object_ref(context)) : nullptr),
      frame_(frame ? WEBKIT_FRAME(g_object_ref(frame)) : nullptr),
      browser_id_(browser_id),
      origin_(std::move(origin)) {}

// The frame is checked first, so its address is read only once it is known to be live and to show
// this context. The origin now is then compared with the one stored at construction.
bool V8ContextImpl::IsCurrentDocument() const {
  return ShowsItsDocument() && FrameOrigin(frame_) == origin_;
}

bool V8ContextImpl::ShowsItsDocument() const {
  if (!context_ || !frame_)
    return false;
  ExtensionState* state = ExtensionState::Get();
  // A frame removed from its page is dropped from the state when its object goes, and is no
  // longer attached from the moment of its removal.
  if (!state || state->FindFrame(webkit_frame_get_id(frame_)) != frame_ || !FrameIsAttached(frame_))
    return false;
  // JavaScriptCore keeps one context object per live global object: another object means
  // another document (the frame navigated).
  JSCContext* now = webkit_frame_get_js_context(frame_);
  const bool same = now == context_;
  if (now)
    g_object_unref(now);
  return same;
}

V8ContextImpl::~V8ContextImpl() {
  if (context_)
    g_object_unref(context_);
  if (frame_)
    g_object_unref(frame_);
}

// After false nothing was pushed, so only a true result is to be paired with Exit.
bool V8ContextImpl::Enter() {
  ExtensionState* state = ExtensionState::Get();
  if (!state || !context_)
    return false;
  state->PushContext(this);
  return true;
}

// Pops only when the current context is over the same JSCContext as this one, so an Exit out of
// turn changes nothing and returns false. Another wrapper of that JSCContext may do the leaving,
// as IsSame does not compare wrappers.
bool V8ContextImpl::Exit() {
  ExtensionState* state = ExtensionState::Get();
  if (!state || !state->CurrentContext() || !state->CurrentContext()->IsSame(this))
    return false;
  state->PopContext();
  return true;
}

// Looked up by id on each call, so a context does not keep its browser alive; the answer is null
// once the browser can no longer be found.
CefRefPtr<ZurErudavu> V8ContextImpl::GetBrowser() {
  ExtensionState* state = ExtensionState::Get();
  return state ? CefRefPtr<ZurErudavu>(state->FindBrowser(browser_id_).get()) : nullptr;
}

// Makes a new RenderFrame on each call, so two results for one frame are different objects and
// their pointers must not be compared.
CefRefPtr<CefFrame> V8ContextImpl::GetFrame() {
  ExtensionState* state = ExtensionState::Get();
  if (!frame_ || !state)
    return nullptr;
  CefRefPtr<RenderBrowser> browser = state->FindBrowser(browser_id_);
  if (!browser)
    return nullptr;
  return new RenderFrame(browser, frame_);
}

CefRefPtr<CefV8Value> V8ContextImpl::GetGlobal() {
  // Every page function call hands its handler the global object, which most handlers never
  // look at: JavaScriptCore's wrapper for it is made only when it is used.
  return context_ ? CefRefPtr<CefV8Value>(new V8ValueImpl(V8ValueImpl::GlobalOf{}, context_))
                  : nullptr;
}

// Two wrappers are the same when they share one JSCContext object. The cast relies on
// V8ContextImpl being the implementation behind the CefV8Context pointers passed in.
bool V8ContextImpl::IsSame(CefRefPtr<CefV8Context> that) {
  auto* other = static_cast<V8ContextImpl*>(that.get());
  return other && other->context_ == context_;
}

// Success fills `retval` and leaves `exception` as it was; a throw fills `exception` with the
// message and nulls `retval`. Without a context neither is touched.
bool V8ContextImpl::Eval(const CefString& code,
                         const CefString& script_url,
                         int start_line,
                         CefRefPtr<CefV8Value>& retval,
                         CefString& exception) {
  if (!context_)
    return false;
  // Has to stand before the evaluation and last until return, because native functions called by
  // the script create their values in the current context.
  ScopedContext scope(this);
  const std::string source = code.ToString();
  const std::string url = script_url.ToString();
  // The length is passed along, so a zero character inside the source does not end it early. Start
  // lines below 1 count as 1: both 0 and -4 become 1.
  JSCValue* result = jsc_context_evaluate_with_source_uri(
      context_, source.c_str(), static_cast<gssize>(source.size()), url.c_str(),
      static_cast<guint>(start_line > 0 ? start_line : 1));
  // The message belongs to the exception, so it is read before the context is cleared and lets go
  // of it.
  if (JSCException* e = jsc_context_get_exception(context_)) {
    exception = CefString(jsc_exception_get_message(e));
    jsc_context_clear_exception(context_);
    if (result)
      g_object_unref(result);
    retval = nullptr;
    return false;
  }
  retval = AdoptValue(result);
  return true;
}

// --- V8ValueImpl ---

V8ValueImpl::V8ValueImpl(JSCValue* value) : value_(JSC_VALUE(g_object_ref(value))) {}

// `context` must not be null here; GetGlobal makes sure of that before it picks this constructor.
V8ValueImpl::V8ValueImpl(GlobalOf, JSCContext* context)
    : global_of_(JSC_CONTEXT(g_object_ref(context))) {}

// A null context is accepted: IsValid is then false and value() stays null, though the type tests
// still answer from the stored kind.
V8ValueImpl::V8ValueImpl(JSCContext* context, V8Primitive primitive)
    : primitive_(std::move(primitive)),
      primitive_context_(context ? JSC_CONTEXT(g_object_ref(context)) : nullptr) {}

V8ValueImpl::~V8ValueImpl() {
  if (value_)
    g_object_unref(value_);
  if (global_of_)
    g_object_unref(global_of_);
  if (primitive_context_)
    g_object_unref(primitive_context_);
}

// Makes the JSCValue on the first call and returns the same one afterwards, which is why a const
// method writes to mutable fields. The result is borrowed from this wrapper and must not be
// released by the caller.
JSCValue* V8ValueImpl::value() const {
  if (!value_ && global_of_) {
    // The global object is fetched before the context reference is given up. Clearing global_of_
    // keeps the destructor from releasing it twice, and also means the fetch is not tried again if
    // it gave null.
    value_ = jsc_context_get_global_object(global_of_);
    g_object_unref(global_of_);
    global_of_ = nullptr;
  }
  // The primitive and its context are kept after the conversion, so the type tests and getters go
  // on answering from the stored primitive.
  if (!value_ && primitive_ && primitive_context_) {
    switch (primitive_->kind) {
      case V8Primitive::Kind::kUndefined:
        value_ = jsc_value_new_undefined(primitive_context_);
        break;
      case V8Primitive::Kind::kNull:
        value_ = jsc_value_new_null(primitive_context_);
        break;
      case V8Primitive::Kind::kBool:
        value_ = jsc_value_new_boolean(primitive_context_, primitive_->boolean);
        break;
      case V8Primitive::Kind::kNumber:
        value_ = jsc_value_new_number(primitive_context_, primitive_->number);
        break;
      // Goes through bytes with an explicit length, so embedded zeros survive: "a", zero, "b"
      // stays three characters, where a C string would end after "a". g_bytes_new copies the data,
      // so `utf8` may end with this block.
      case V8Primitive::Kind::kString: {
        const std::string utf8 = primitive_->text.ToString();
        GBytes* bytes = g_bytes_new(utf8.data(), utf8.size());
        value_ = jsc_value_new_string_from_bytes(primitive_context_, bytes);
        g_bytes_unref(bytes);
        break;
      }
    }
  }
  return value_;
}

// For a value made as a primitive the stored kind decides, without creating a JSCValue; otherwise
// JavaScriptCore is asked. The next four tests follow the same pattern.
bool V8ValueImpl::IsUndefined() {
  if (primitive_)
    return Is(V8Primitive::Kind::kUndefined);
  return value() && jsc_value_is_undefined(value());
}
bool V8ValueImpl::IsNull() {
  if (primitive_)
    return Is(V8Primitive::Kind::kNull);
  return value() && jsc_value_is_null(value());
}
bool V8ValueImpl::IsBool() {
  if (primitive_)
    return Is(V8Primitive::Kind::kBool);
  return value() && jsc_value_is_boolean(value());
}
bool V8ValueImpl::IsDouble() {
  if (primitive_)
    return Is(V8Primitive::Kind::kNumber);
  return value() && jsc_value_is_number(value());
}
bool V8ValueImpl::IsString() {
  if (primitive_)
    return Is(V8Primitive::Kind::kString);
  return value() && jsc_value_is_string(value());
}
// A stored primitive is never an object, array or function, so these three tests return false
// before value() would convert it.
bool V8ValueImpl::IsObject() {
  return !primitive_ && value() && jsc_value_is_object(value());
}
bool V8ValueImpl::IsArray() {
  return !primitive_ && value() && jsc_value_is_array(value());
}
bool V8ValueImpl::IsFunction() {
  return !primitive_ && value() && jsc_value_is_function(value());
}

// Tests the number itself, not how it was created: 3.0 is an int, 3.5 is not, and 2147483648 is
// only a uint. NaN fails because it does not equal itself, and infinities fail the range test.
bool V8ValueImpl::IsInt() {
  if (!IsDouble())
    return false;
  const double d = GetDoubleValue();
  return std::trunc(d) == d && d >= std::numeric_limits<std::int32_t>::min() &&
         d <= std::numeric_limits<std::int32_t>::max();
}

// 0 to 4294967295 without a fraction. The ranges overlap, so 7 is both an int and a uint, while -1
// is only an int.
bool V8ValueImpl::IsUInt() {
  if (!IsDouble())
    return false;
  const double d = GetDoubleValue();
  return std::trunc(d) == d && d >= 0 && d <= std::numeric_limits<std::uint32_t>::max();
}

bool V8ValueImpl::IsDate() {
  if (!IsObject())
    return false;
  const bool date = jsc_value_object_is_instance_of(value(), "Date");
  TakeException(jsc_value_get_context(value()));
  return date;
}

// Meant for objects: two wrappers of the number 5 are not the same, and neither are values from
// different contexts.
bool V8ValueImpl::IsSame(CefRefPtr<CefV8Value> that) {
  auto* other = static_cast<V8ValueImpl*>(that.get());
  if (!other || !value() || !other->value())
    return false;
  if (!jsc_value_is_object(value()) || !jsc_value_is_object(other->value()))
    return false;
  JSCContext* context = jsc_value_get_context(value());
  if (context != jsc_value_get_context(other->value()))
    return false;
  // Object identity: two wrappers of one object compare equal with ===.
  JSCValue* object_is = jsc_context_evaluate(context, "Object.is", -1);
  // Arguments are passed as pairs of type and value, and G_TYPE_NONE ends the list.
  JSCValue* result = jsc_value_function_call(object_is, JSC_TYPE_VALUE, value(), JSC_TYPE_VALUE,
                                             other->value(), G_TYPE_NONE);
  const bool same = result && jsc_value_to_boolean(result);
  if (result)
    g_object_unref(result);
  g_object_unref(object_is);
  TakeException(context);
  return same;
}

// No JavaScript conversion takes place: the number 1 or a non-empty string gives false, not true.
bool V8ValueImpl::GetBoolValue() {
  if (primitive_)
    return Is(V8Primitive::Kind::kBool) && primitive_->boolean;
  return IsBool() && jsc_value_to_boolean(value());
}

// Anything IsInt rejects gives 0 and is not rounded, so 2.5 gives 0 and not 2. The range check
// also keeps the cast defined, as converting an out-of-range double to an integer is undefined in
// C++.
std::int32_t V8ValueImpl::GetIntValue() {
  return IsInt() ? static_cast<std::int32_t>(GetDoubleValue()) : 0;
}

std::uint32_t V8ValueImpl::GetUIntValue() {
  return IsUInt() ? static_cast<std::uint32_t>(GetDoubleValue()) : 0;
}

// A string such as "7" is not converted; whatever is not a number gives 0.0.
double V8ValueImpl::GetDoubleValue() {
  if (primitive_)
    return Is(V8Primitive::Kind::kNumber) ? primitive_->number : 0.0;
  return IsDouble() ? jsc_value_to_double(value()) : 0.0;
}

CefString V8ValueImpl::GetStringValue() {
  if (primitive_)
    return Is(V8Primitive::Kind::kString) ? primitive_->text : CefString();
  if (!IsString())
    return {};
  // JavaScriptCore hands over an allocated UTF-8 string, which GCharPtr frees after it has been
  // turned into a CefString.
  GCharPtr text(jsc_value_to_string(value()));
  return text ? CefString(text.get()) : CefString();
}

bool V8ValueImpl::HasValue(const CefString& key) {
  if (!IsObject())
    return false;
  const bool has = jsc_value_object_has_property(value(), key.ToString().c_str());
  TakeException(jsc_value_get_context(value()));
  return has;
}

// TakeException stands first in the condition so that the context is cleared even when the
// deletion itself answered false.
bool V8ValueImpl::DeleteValue(const CefString& key) {
  if (!IsObject())
    return false;
  const bool deleted = jsc_value_object_delete_property(value(), key.ToString().c_str());
  return !TakeException(jsc_value_get_context(value())) && deleted;
}

// Null means that this is no object or that a getter threw. A property that is merely missing
// comes back as a wrapped undefined value.
CefRefPtr<CefV8Value> V8ValueImpl::GetValue(const CefString& key) {
  if (!IsObject())
    return nullptr;
  JSCValue* v = jsc_value_object_get_property(value(), key.ToString().c_str());
  if (TakeException(jsc_value_get_context(value()))) {
    // A value can be returned even after a throw; it is still ours and has to be released.
    if (v)
      g_object_unref(v);
    return nullptr;
  }
  return AdoptValue(v);
}

CefRefPtr<CefV8Value> V8ValueImpl::GetValue(int index) {
  // Negative indexes are refused before the cast to unsigned, which would turn -1 into 4294967295.
  if (!IsObject() || index < 0)
    return nullptr;
  JSCValue* v = jsc_value_object_get_property_at_index(value(), static_cast<guint>(index));
  if (TakeException(jsc_value_get_context(value()))) {
    if (v)
      g_object_unref(v);
    return nullptr;
  }
  return AdoptValue(v);
}

// Defines a data property instead of assigning, so a setter of the same name on the object or its
// prototypes is not run.
bool V8ValueImpl::SetValue(const CefString& key,
                           CefRefPtr<CefV8Value> value,
                           PropertyAttribute attribute) {
  auto* impl = static_cast<V8ValueImpl*>(value.get());
  if (!IsObject() || !impl || !impl->value())
    return false;
  // Values cannot cross contexts. A primitive counts as belonging to the context that was current
  // when it was created, even if it had no JSCValue until now.
  JSCContext* context = jsc_value_get_context(this->value());
  if (jsc_value_get_context(impl->value()) != context)
    return false;
  // The CEF attributes forbid while the JavaScriptCore flags permit, so each is inverted: no
  // attribute gives all three flags, and READONLY alone leaves enumerable and configurable.
  int flags = 0;
  if (!(attribute & V8_PROPERTY_ATTRIBUTE_READONLY))
    flags |= JSC_VALUE_PROPERTY_WRITABLE;
  if (!(attribute & V8_PROPERTY_ATTRIBUTE_DONTENUM))
    flags |= JSC_VALUE_PROPERTY_ENUMERABLE;
  if (!(attribute & V8_PROPERTY_ATTRIBUTE_DONTDELETE))
    flags |= JSC_VALUE_PROPERTY_CONFIGURABLE;
  jsc_value_object_define_property_data(this->value(), key.ToString().c_str(),
                                        static_cast<JSCValuePropertyFlags>(flags), impl->value());
  return !TakeException(context);
}

// Unlike the keyed overload this is a plain assignment and takes no attributes.
bool V8ValueImpl::SetValue(int index, CefRefPtr<CefV8Value> value) {
  auto* impl = static_cast<V8ValueImpl*>(value.get());
  if (!IsObject() || index < 0 || !impl || !impl->value())
    return false;
  JSCContext* context = jsc_value_get_context(this->value());
  if (jsc_value_get_context(impl->value()) != context)
    return false;
  jsc_value_object_set_property_at_index(this->value(), static_cast<guint>(index), impl->value());
  return !TakeException(context);
}

// `keys` is emptied first, so after false it holds nothing left over from the caller.
bool V8ValueImpl::GetKeys(std::vector<CefString>& keys) {
  keys.clear();
  if (!IsObject())
    return false;
  // JavaScriptCore's enumeration walks the prototype chain as for-in does; own keys are what
  // Object.keys gives.
  JSCContext* context = jsc_value_get_context(value());
  JSCValue* object_keys = jsc_context_evaluate(context, "Object.keys", -1);
  JSCValue* array = object_keys && jsc_value_is_function(object_keys)
                        ? jsc_value_function_call(object_keys, JSC_TYPE_VALUE, value(), G_TYPE_NONE)
                        : nullptr;
  if (object_keys)
    g_object_unref(object_keys);
  // The exception is taken first, so the context is cleared whether or not an array came back.
  if (TakeException(context) || !array || !jsc_value_is_array(array)) {
    if (array)
      g_object_unref(array);
    return false;
  }
  // The wrapper takes over the reference to `array`, which is why the code below does not release
  // it.
  CefRefPtr<CefV8Value> wrapped = AdoptValue(array);
  const int length = wrapped->GetArrayLength();
  for (int i = 0; i < length; ++i) {
    CefRefPtr<CefV8Value> key = wrapped->GetValue(i);
    if (key && key->IsString())
      keys.push_back(key->GetStringValue());
  }
  return true;
}

int V8ValueImpl::GetArrayLength() {
  if (!IsArray())
    return 0;
  CefRefPtr<CefV8Value> length = GetValue("length");
  return length ? length->GetIntValue() : 0;
}

// A function with a handler answers with the name given to SetFunction, even an empty one; other
// functions are asked for their "name" property.
CefString V8ValueImpl::GetFunctionName() {
  if (!IsFunction())
    return {};
  if (!function_name_.empty() || handler_)
    return function_name_;
  CefRefPtr<CefV8Value> name = GetValue("name");
  return name ? name->GetStringValue() : CefString();
}

// Null means that this is no function, an argument was refused or the call threw; the thrown
// message is not passed on. A function that returns nothing gives a wrapped undefined instead.
CefRefPtr<CefV8Value> V8ValueImpl::ExecuteFunction(CefRefPtr<CefV8Value> object,
                                                   const CefV8ValueList& arguments) {
  if (!IsFunction())
    return nullptr;
  JSCContext* context = jsc_value_get_context(value());
  // Holds borrowed pointers only: the wrappers in `object` and `arguments` keep the values alive
  // during the call.
  std::vector<JSCValue*> args;
  auto* receiver = static_cast<V8ValueImpl*>(object.get());
  if (receiver && receiver->value())
    args.push_back(receiver->value());
  for (const auto& a : arguments) {
    auto* impl = static_cast<V8ValueImpl*>(a.get());
    if (!impl || !impl->value() || jsc_value_get_context(impl->value()) != context)
      return nullptr;
    args.push_back(impl->value());
  }
  // With a receiver the function's own "call" method is invoked and the receiver leads the list:
  // obj with 1 and 2 becomes fn.call(obj, 1, 2). Without one the function is called directly with
  // 1 and 2.
  JSCValue* result =
      receiver && receiver->value()
          ? jsc_value_object_invoke_methodv(value(), "call", static_cast<guint>(args.size()),
                                            args.data())
          : jsc_value_function_callv(value(), static_cast<guint>(args.size()), args.data());
  if (TakeException(context)) {
    if (result)
      g_object_unref(result);
    return nullptr;
  }
  return AdoptValue(result);
}

}  // namespace kelvo::engine::renderer

using kelvo::engine::renderer::AdoptValue;
using kelvo::engine::renderer::CurrentJscContext;
using kelvo::engine::renderer::ExtensionState;
using kelvo::engine::renderer::MakeNativeFunction;
using kelvo::engine::renderer::MakePrimitive;
using kelvo::engine::renderer::V8ContextImpl;
using kelvo::engine::renderer::V8Primitive;
using kelvo::engine::renderer::V8ValueImpl;

CefRefPtr<CefV8Context> CefV8Context::GetCurrentContext() {
  ExtensionState* state = ExtensionState::Get();
  return state ? CefRefPtr<CefV8Context>(state->CurrentContext().get()) : nullptr;
}

CefRefPtr<CefV8Context> CefV8Context::GetEnteredContext() {
  ExtensionState* state = ExtensionState::Get();
  return state ? CefRefPtr<CefV8Context>(state->EnteredContext().get()) : nullptr;
}

bool CefV8Context::InContext() {
  return GetCurrentContext() != nullptr;
}

// --- Factories ---

CefRefPtr<CefV8Value> CefV8Value::CreateUndefined() {
  // A default V8Primitive has the kind undefined, so nothing needs to be set.
  return MakePrimitive({});
}
CefRefPtr<CefV8Value> CefV8Value::CreateNull() {
  V8Primitive null;
  null.kind = V8Primitive::Kind::kNull;
  return MakePrimitive(std::move(null));
}

CefRefPtr<CefV8Value> CefV8Value::CreateBool(bool value) {
  V8Primitive boolean;
  boolean.kind = V8Primitive::Kind::kBool;
  boolean.boolean = value;
  return MakePrimitive(std::move(boolean));
}

// JavaScript has one number type, and a double holds every 32-bit integer exactly, so the value
// comes back unchanged through GetIntValue. CreateUInt relies on the same.
CefRefPtr<CefV8Value> CefV8Value::CreateInt(std::int32_t value) {
  return CreateDouble(static_cast<double>(value));
}

CefRefPtr<CefV8Value> CefV8Value::CreateUInt(std::uint32_t value) {
  return CreateDouble(static_cast<double>(value));
}

CefRefPtr<CefV8Value> CefV8Value::CreateDouble(double value) {
  V8Primitive number;
  number.kind = V8Primitive::Kind::kNumber;
  number.number = value;
  return MakePrimitive(std::move(number));
}

CefRefPtr<CefV8Value> CefV8Value::CreateString(const CefString& value) {
  V8Primitive text;
  text.kind = V8Primitive::Kind::kString;
  text.text = value;
  return MakePrimitive(std::move(text));
}

// Objects are made in JavaScriptCore at once, unlike the primitives above. The two nulls ask for a
// plain object without a native instance or class.
CefRefPtr<CefV8Value> CefV8Value::CreateObject(std::nullptr_t) {
  JSCContext* jsc = CurrentJscContext();
  return jsc ? AdoptValue(jsc_value_new_object(jsc, nullptr, nullptr)) : nullptr;
}

// Starts from an empty array and then sets its length: 3 gives an array of length 3 whose places
// read as undefined, while 0 or a negative length leaves it empty.
CefRefPtr<CefV8Value> CefV8Value::CreateArray(int length) {
  JSCContext* jsc = CurrentJscContext();
  if (!jsc)
    return nullptr;
  CefRefPtr<CefV8Value> array = AdoptValue(jsc_value_new_array(jsc, G_TYPE_NONE));
  if (array && length > 0) {
    JSCValue* n = jsc_value_new_number(jsc, length);
    jsc_value_object_set_property(static_cast<V8ValueImpl*>(array.get())->value(), "length", n);
    g_object_unref(n);
  }
  return array;
}

// The function is bound to the context current at this moment; without one, or without a handler,
// there is nothing to bind and the result is null.
CefRefPtr<CefV8Value> CefV8Value::CreateFunction(const CefString& name,
                                                 CefRefPtr<CefV8Handler> handler) {
  ExtensionState* state = ExtensionState::Get();
  CefRefPtr<V8ContextImpl> context = state ? state->CurrentContext() : nullptr;
  if (!context || !handler)
    return nullptr;
  return MakeNativeFunction(context, name, handler);
}
