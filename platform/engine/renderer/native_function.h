// Page functions on JavaScriptCore's C API.
//
// Pages call the client's functions often (a game may read a record on every frame).
// JavaScriptCore's GLib interface wraps every argument and result of a native function in an
// object of its own and marshals each call through a closure, which costs more than the work of a
// small call. Functions made here go from the page straight to their handler: primitives cross as
// they are, and only objects and other non-primitive values take the longer way.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include "platform/engine/renderer/v8_impl.h"

namespace kelvo::engine::renderer {

// What direct calls keep of a document while its frame shows it: the page's script-world context
// (JavaScriptCore makes it anew whenever its last reference goes), and an object no script can
// reach, through which values that are not primitives cross between the two interfaces.
class DocumentBridge {
 public:
  // Null members when the frame's document is not `document` any more.
  DocumentBridge(WebKitFrame* frame, JSGlobalContextRef document);
  ~DocumentBridge();
  DocumentBridge(const DocumentBridge&) = delete;
  DocumentBridge& operator=(const DocumentBridge&) = delete;

  JSGlobalContextRef document() const { return document_; }
  // Borrowed; null when the bridge could not be made.
  JSCContext* context() const { return crossing_ ? context_ : nullptr; }
  // A new reference to `value` of this document as a JSCValue; null when it cannot cross.
  JSCValue* ToGlib(JSValueRef value) const;
  // A JSCValue of this document's context on the C API; undefined when it cannot cross.
  JSValueRef FromGlib(JSCValue* value) const;

 private:
  JSGlobalContextRef document_;
  JSCContext* context_ = nullptr;
  JSCValue* crossing_ = nullptr;
  JSObjectRef crossing_object_ = nullptr;  // The same object; kept alive by `crossing_`.
};

// A native function of the document whose context is `context`, called directly; null when
// `context` is not the page's own script world of its frame's current document.
CefRefPtr<CefV8Value> MakeNativeFunction(const CefRefPtr<V8ContextImpl>& context,
                                         const CefString& name,
                                         const CefRefPtr<CefV8Handler>& handler);

}  // namespace kelvo::engine::renderer
