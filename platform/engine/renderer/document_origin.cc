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

// The frame's global context in the layer's own world; null without one.
JSGlobalContextRef OwnWorldContext(WebKitFrame* frame) {
  ExtensionState* state = ExtensionState::Get();
  if (!state || !frame)
    return nullptr;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  // A frame whose page world has no context any more has none in ours either; asking ours would
  // make one for nothing.
  if (!webkit_frame_get_javascript_global_context(frame))
    return nullptr;
  return webkit_frame_get_javascript_context_for_script_world(frame, state->origin_world());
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
  JSValueRef closed = Property(context, JSContextGetGlobalObject(context), "closed");
  // A window whose frame left its page answers closed; a frame that has no page any more might
  // answer nothing at all.
  return closed && JSValueIsBoolean(context, closed) && !JSValueToBoolean(context, closed);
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
  JSGlobalContextRef context = OwnWorldContext(frame);
  return context && Attached(context);
}

std::string DocumentOrigin(WebKitFrame* frame) {
  ExtensionState* state = ExtensionState::Get();
  JSGlobalContextRef context = OwnWorldContext(frame);
  if (!state || !context)
    return {};
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSGlobalContextRef document = webkit_frame_get_javascript_global_context(frame);
  G_GNUC_END_IGNORE_DEPRECATIONS
  DocumentOriginMemo& memo = state->OriginMemo(webkit_frame_get_id(frame));
  if (memo.document != document) {
    memo.document = document;
    memo.origin = ComputeDocumentOrigin(context);
  }
  return memo.origin;
}

}  // namespace kelvo::engine::renderer
