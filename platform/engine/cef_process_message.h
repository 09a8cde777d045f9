// CefProcessMessage: a named message with an argument list, sent between the browser process and
// a web process. Messages between one browser and its web process keep their order in each
// direction.
#pragma once

#include <cstdint>

#include "platform/engine/cef_base.h"
#include "platform/engine/cef_values.h"

class CefProcessMessage : public CefBaseRefCounted {
 public:
  static CefRefPtr<CefProcessMessage> Create(const CefString& name);

  virtual bool IsValid() = 0;
  virtual bool IsReadOnly() = 0;
  virtual CefRefPtr<CefProcessMessage> Copy() = 0;
  virtual CefString GetName() = 0;
  virtual CefRefPtr<CefListValue> GetArgumentList() = 0;

  // In the browser process, for a message from a web process: the origin (Origin::Serialize,
  // platform/engine/origin.h) of the document whose script context made the call, taken when the
  // message was sent, and its frame's identifier. Empty for an opaque origin (about:blank, data:).
  // Empty and 0 for a message sent by native code outside any script, and for messages created
  // locally. A function kept by a page after its own document was replaced, or its frame removed,
  // sends nothing: its handler is not called.
  virtual CefString GetSourceOrigin() = 0;
  virtual std::int64_t GetSourceFrameId() = 0;
};
