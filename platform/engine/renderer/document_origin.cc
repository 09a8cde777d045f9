#include "platform/engine/renderer/document_origin.h"

#include <JavaScriptCore/JavaScript.h>

#include <optional>
#include <string>

#include "platform/engine/origin.h"
#include "platform/engine/renderer/extension_state.h"

namespace kelvo::engine::renderer {
namespace {

class JsName {
 public:
  explicit JsName(const char* utf8) : string_(JSStringCreateWithUTF8CString(utf8)) {}
  ~JsName() { JSStringRelease(string_); }
  JsName(const JsName&) = delete;
  JsName& operator=(const JsName&) = delete;
  JSStringRef get() const { return string_; }

 private:
  JSStringRef string_;
};

// Read on every page function call and every message a document sends: the name is made once for
// the life of the process rather than copied in and out each time.
JSStringRef ClosedName() {
  static const JsName name("closed");
  return name.get();
}

// The frame's global context in the layer's own world. Asked only for a frame whose page world has
// a context (see PageWorldContext).
JSGlobalContextRef OwnWorldContext(WebKitFrame* frame, ExtensionState& state) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  return webkit_frame_get_javascript_context_for_script_world(frame, state.origin_world());
  G_GNUC_END_IGNORE_DEPRECATIONS
}

// The frame's global context in the page's world: the identity of the document it shows. A frame
// whose page world has no context any more has none in ours either; asking ours would make one
// for nothing.
JSGlobalContextRef PageWorldContext(WebKitFrame* frame) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  return webkit_frame_get_javascript_global_context(frame);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

JSValueRef Property(JSContextRef context, JSValueRef object, const char* name) {
  if (!object || !JSValueIsObject(context, object))
    return nullptr;
  JSValueRef exception = nullptr;
  JSValueRef value = JSObjectGetProperty(context, JSValueToObject(context, object, nullptr),
                                         JsName(name).get(), &exception);
  return exception ? nullptr : value;
}

std::optional<std::string> Text(JSContextRef context, JSValueRef value) {
  if (!value || !JSValueIsString(context, value))
    return std::nullopt;
  JSStringRef text = JSValueToStringCopy(context, value, nullptr);
  if (!text)
    return std::nullopt;
  std::string utf8(JSStringGetMaximumUTF8CStringSize(text), '\0');
  utf8.resize(JSStringGetUTF8CString(text, utf8.data(), utf8.size()));
  JSStringRelease(text);
  if (!utf8.empty() && utf8.back() == '\0')
    utf8.pop_back();
  return utf8;
}

bool Attached(JSContextRef context) {
  JSValueRef exception = nullptr;
  JSValueRef closed =
      JSObjectGetProperty(context, JSContextGetGlobalObject(context), ClosedName(), &exception);
  // A window whose frame left its page answers closed; a frame that has no page any more might
  // answer nothing at all.
  return !exception && closed && JSValueIsBoolean(context, closed) &&
         !JSValueToBoolean(context, closed);
}

std::string ComputeDocumentOrigin(JSGlobalContextRef context) {
  JSObjectRef window = JSContextGetGlobalObject(context);
  // "null" for an opaque origin; never an origin of its own that the address does not carry.
  const std::optional<std::string> origin = Text(context, Property(context, window, "origin"));
  const std::optional<std::string> address =
      Text(context, Property(context, Property(context, window, "document"), "URL"));
  if (!origin || !address)
    return {};
  const Origin own = Origin::FromUrl(*address);
  if (own.opaque() || own.Serialize() != *origin)
    return {};
  return *origin;
}

}  // namespace

bool FrameIsAttached(WebKitFrame* frame) {
  ExtensionState* state = ExtensionState::Get();
  if (!state || !frame || !PageWorldContext(frame))
    return false;
  JSGlobalContextRef context = OwnWorldContext(frame, *state);
  return context && Attached(context);
}

std::string DocumentOrigin(WebKitFrame* frame) {
  ExtensionState* state = ExtensionState::Get();
  JSGlobalContextRef document = state && frame ? PageWorldContext(frame) : nullptr;
  if (!document)
    return {};
  DocumentOriginMemo& memo = state->OriginMemo(webkit_frame_get_id(frame));
  // The layer's own world is asked only for a document not seen yet.
  if (memo.document != document) {
    JSGlobalContextRef context = OwnWorldContext(frame, *state);
    if (!context)
      return {};
    memo.document = document;
    memo.origin = ComputeDocumentOrigin(context);
  }
  return memo.origin;
}

}  // namespace kelvo::engine::renderer
