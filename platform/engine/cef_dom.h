// The document of a frame, visited in its web process: CefDOMVisitor, CefDOMDocument, CefDOMNode.
//
// The document and its nodes are valid only during CefDOMVisitor::Visit; afterwards every
// operation answers its empty value. Render thread only.
#pragma once

#include "platform/engine/cef_base.h"
#include "platform/engine/cef_string.h"

class CefDOMNode : public CefBaseRefCounted {
 public:
  virtual bool IsElement() = 0;
  virtual CefString GetElementTagName() = 0;
  virtual bool HasElementAttribute(const CefString& name) = 0;
  virtual CefString GetElementAttribute(const CefString& name) = 0;
  // Sets the attribute; for the attribute "value" of a form field the field's current value
  // follows, as it does for a field the user has not edited.
  virtual bool SetElementAttribute(const CefString& name, const CefString& value) = 0;
  virtual CefString GetValue() = 0;
};

class CefDOMDocument : public CefBaseRefCounted {
 public:
  virtual CefString GetTitle() = 0;
  virtual CefString GetBaseURL() = 0;
  // Null when no element has that id.
  virtual CefRefPtr<CefDOMNode> GetElementById(const CefString& id) = 0;
};

class CefDOMVisitor : public CefBaseRefCounted {
 public:
  virtual void Visit(CefRefPtr<CefDOMDocument> document) = 0;
};
