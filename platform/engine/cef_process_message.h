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

  // In the browser process, for a message from a web process: the origin ("https://host[:port]",
  // lower case, default port left out) of the frame whose script sent it, and that frame's
  // identifier. Empty and 0 for a message sent by native code outside any script, and for
  // messages created locally.
  virtual CefString GetSourceOrigin() = 0;
  virtual std::int64_t GetSourceFrameId() = 0;
};
