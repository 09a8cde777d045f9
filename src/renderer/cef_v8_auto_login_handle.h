// CCefV8AutoLoginHandle: the native side of the page function `input_username_password`, which the
// account tab's login script (or a trusted page itself) calls with the values to fill in. It hands
// its arguments to the browser process, which sends them straight back to this web process (so
// that they reach the main frame's document, wherever the call came from). Render thread only.
#pragma once

#include "platform/engine/cef_v8.h"
#include "src/renderer/auto_login_calls.h"

class CCefV8AutoLoginHandle : public CefV8Handler {
 public:
  // `calls` learns of every call sent, with its document's origin, so that the values come back
  // only to a document of that origin; null: the values of this handle's calls are never written.
  explicit CCefV8AutoLoginHandle(CefRefPtr<CAutoLoginCalls> calls = nullptr)
      : calls_(std::move(calls)) {}

  // Sends "input_username_password" with the arguments in order: text stays text, a whole number
  // in the 32-bit range stays an integer, anything else becomes null. The page gets undefined.
  bool Execute(const CefString& name,
               CefRefPtr<CefV8Value> object,
               const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval,
               CefString& exception) override;

 private:
  CefRefPtr<CAutoLoginCalls> calls_;
  IMPLEMENT_REFCOUNTING(CCefV8AutoLoginHandle);
};
