// Documents visited from a script world of this layer's own: the page's scripts cannot replace
// the DOM functions the visit uses.
#include <memory>

#include "platform/engine/cef_dom.h"
#include "platform/engine/renderer/extension_state.h"
#include "platform/engine/renderer/render_browser.h"

namespace kelvo::engine::renderer {
namespace {

// The JSC calls wrapped in ValuePtr return a full reference, which this deleter gives back.
struct GObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
using ValuePtr = std::unique_ptr<JSCValue, GObjectUnref>;

// A pending exception belongs to the context, not to the value. Left there, it would make a later
// SetElementAttribute report a failure that was not its own.
void ClearException(JSCValue* v) {
  JSCContext* context = jsc_value_get_context(v);
  if (jsc_context_get_exception(context))
    jsc_context_clear_exception(context);
}

// Answers an empty string when the property is missing, is not a string or throws while being
// read.
CefString StringProperty(JSCValue* object, const char* name) {
  ValuePtr v(jsc_value_object_get_property(object, name));
  ClearException(object);
  if (!v || !jsc_value_is_string(v.get()))
    return {};
  gchar* text = jsc_value_to_string(v.get());
  CefString out(text ? text : "");
  g_free(text);
  return out;
}

// `valid_` is one flag shared with the document and the other nodes of the same visit. Once
// VisitDOM clears it, the methods answer without touching the script value.
class DomNodeImpl : public CefDOMNode {
 public:
  // Takes a reference of its own, since the caller releases the one it holds.
  DomNodeImpl(JSCValue* node, std::shared_ptr<bool> valid)
      : node_(JSC_VALUE(g_object_ref(node))), valid_(std::move(valid)) {}

  // Node type 1 is an element in the DOM standard. The attribute methods rely on this call for the
  // validity check as well, so it must keep testing `*valid_` first.
  bool IsElement() override {
    if (!*valid_)
      return false;
    ValuePtr type(jsc_value_object_get_property(node_.get(), "nodeType"));
    ClearException(node_.get());
    return type && jsc_value_is_number(type.get()) && jsc_value_to_int32(type.get()) == 1;
  }
  CefString GetElementTagName() override {
    return IsElement() ? StringProperty(node_.get(), "tagName") : CefString();
  }
  bool HasElementAttribute(const CefString& name) override {
    if (!IsElement())
      return false;
    // Arguments go as pairs of type and value, ended by G_TYPE_NONE; without that end the call
    // would read past its arguments.
    ValuePtr r(jsc_value_object_invoke_method(node_.get(), "hasAttribute", G_TYPE_STRING,
                                              name.ToString().c_str(), G_TYPE_NONE));
    ClearException(node_.get());
    return r && jsc_value_to_boolean(r.get());
  }
  CefString GetElementAttribute(const CefString& name) override {
    if (!IsElement())
      return {};
    ValuePtr r(jsc_value_object_invoke_method(node_.get(), "getAttribute", G_TYPE_STRING,
                                              name.ToString().c_str(), G_TYPE_NONE));
    ClearException(node_.get());
    // getAttribute gives null for a missing attribute, which is no string and so becomes empty.
    // HasElementAttribute tells a missing attribute from an empty one.
    if (!r || !jsc_value_is_string(r.get()))
      return {};
    gchar* text = jsc_value_to_string(r.get());
    CefString out(text ? text : "");
    g_free(text);
    return out;
  }
  bool SetElementAttribute(const CefString& name, const CefString& value) override {
    if (!IsElement())
      return false;
    ValuePtr r(jsc_value_object_invoke_method(node_.get(), "setAttribute", G_TYPE_STRING,
                                              name.ToString().c_str(), G_TYPE_STRING,
                                              value.ToString().c_str(), G_TYPE_NONE));
    JSCContext* context = jsc_value_get_context(node_.get());
    // setAttribute returns nothing useful, so a refused name or value shows up as an exception. It
    // has to be read before ClearException removes it.
    const bool failed = jsc_context_get_exception(context) != nullptr;
    ClearException(node_.get());
    return !failed;
  }
  // Works on any node: one without a string "value" property answers empty.
  CefString GetValue() override {
    return *valid_ ? StringProperty(node_.get(), "value") : CefString();
  }

 private:
  ValuePtr node_;
  std::shared_ptr<bool> valid_;
  IMPLEMENT_REFCOUNTING(DomNodeImpl);
};

class DomDocumentImpl : public CefDOMDocument {
 public:
  DomDocumentImpl(JSCValue* document, std::shared_ptr<bool> valid)
      : document_(JSC_VALUE(g_object_ref(document))), valid_(std::move(valid)) {}

  CefString GetTitle() override {
    return *valid_ ? StringProperty(document_.get(), "title") : CefString();
  }
  CefString GetBaseURL() override {
    return *valid_ ? StringProperty(document_.get(), "baseURI") : CefString();
  }
  CefRefPtr<CefDOMNode> GetElementById(const CefString& id) override {
    if (!*valid_)
      return nullptr;
    ValuePtr element(jsc_value_object_invoke_method(
        document_.get(), "getElementById", G_TYPE_STRING, id.ToString().c_str(), G_TYPE_NONE));
    ClearException(document_.get());
    // getElementById gives null when no element has the id, and null is not an object here.
    if (!element || !jsc_value_is_object(element.get()))
      return nullptr;
    // The node gets the document's flag, so both expire together.
    return new DomNodeImpl(element.get(), valid_);
  }

 private:
  ValuePtr document_;
  std::shared_ptr<bool> valid_;
  IMPLEMENT_REFCOUNTING(DomDocumentImpl);
};

}  // namespace

// The visit is synchronous: the visitor has finished by the time this returns. Without a visitor,
// a started extension, a valid frame or a document object, Visit is not called.
void RenderFrame::VisitDOM(CefRefPtr<CefDOMVisitor> visitor) {
  ExtensionState* state = ExtensionState::Get();
  if (!visitor || !state || !IsValid())
    return;
  // Returns a full reference, released at the end; an early return added below must release it
  // too.
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame_, state->visit_world());
  if (!context)
    return;
  ValuePtr global(jsc_context_get_global_object(context));
  ValuePtr document(jsc_value_object_get_property(global.get(), "document"));
  if (jsc_context_get_exception(context))
    jsc_context_clear_exception(context);
  if (document && jsc_value_is_object(document.get())) {
    // Each visit gets a flag of its own, so ending one leaves the objects of another usable.
    auto valid = std::make_shared<bool>(true);
    visitor->Visit(new DomDocumentImpl(document.get(), valid));
    *valid = false;  // nodes kept past the visit answer empty values
  }
  g_object_unref(context);
}

}  // namespace kelvo::engine::renderer
