// The `input_username_password` calls this web process has sent to the browser process and whose
// messages have not come back yet, each with the origin of the document that made it. The message
// that comes back carries only the call's arguments; this is how the web process knows whose values
// they are, so that they are written only into a document of that same origin.
//
// At most kMaxPending calls are kept (the oldest go first): a message that never comes back, for
// a page whose browser went, costs nothing for long. Render thread only.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

#include "platform/engine/cef_values.h"

class CAutoLoginCalls : public CefBaseRefCounted {
 public:
  static constexpr std::size_t kMaxPending = 16;

  // A call sent for the browser `browser_id` by a document of `origin` (serialized).
  void Remember(int browser_id, std::string origin, CefRefPtr<CefListValue> arguments);
  // The origin of the oldest call of that browser with exactly these arguments (same kinds, same
  // texts and numbers), forgotten now; nullopt when there is none.
  std::optional<std::string> Take(int browser_id, CefListValue& arguments);
  std::size_t pending() const { return calls_.size(); }

 private:
  struct Call {
    int browser_id;
    std::string origin;
    CefRefPtr<CefListValue> arguments;
  };
  std::deque<Call> calls_;
  IMPLEMENT_REFCOUNTING(CAutoLoginCalls);
};
