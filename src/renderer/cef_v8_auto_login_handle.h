// CCefV8AutoLoginHandle: the native side of the page function `input_username_password`, which a
// game portal's login script calls with the values to fill in. It hands its arguments to the
// browser process, which sends them straight back to this web process (so that they reach the
// main frame's document, wherever the call came from). Render thread only.
#pragma once

#include "platform/engine/cef_v8.h"

class CCefV8AutoLoginHandle : public CefV8Handler {
 public:
  // Sends "input_username_password" with the arguments in order: text stays text, a whole number
  // in the 32-bit range stays an integer, anything else becomes null. The page gets undefined.
  bool Execute(const CefString& name,
               CefRefPtr<CefV8Value> object,
               const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval,
               CefString& exception) override;

 private:
  IMPLEMENT_REFCOUNTING(CCefV8AutoLoginHandle);
};
