/*
 * Keeps sent calls in a queue, oldest at the front, and finds the origin of a returned message by
 * comparing browser and arguments from the front on.
 */
#include "src/renderer/auto_login_calls.h"

namespace {

// Only what the function sends can match: text, whole numbers and nulls.
bool SameArguments(CefListValue& a, CefListValue& b) {
  if (a.GetSize() != b.GetSize())
    return false;
  for (std::size_t i = 0; i < a.GetSize(); ++i) {
    const CefValueType type = a.GetType(i);
    if (type != b.GetType(i))
      return false;
    switch (type) {
      case VTYPE_NULL:
        break;
      case VTYPE_STRING:
        if (a.GetString(i).ToString16() != b.GetString(i).ToString16())
          return false;
        break;
      case VTYPE_INT:
        if (a.GetInt(i) != b.GetInt(i))
          return false;
        break;
      // A value of another kind, such as a double, matches nothing, not even its equal; a call
      // holding one stays until newer calls push it out.
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

void CAutoLoginCalls::Remember(int browser_id,
                               std::string origin,
                               CefRefPtr<CefListValue> arguments) {
  if (!arguments)
    return;
  // Making room first keeps the bound: with 16 calls held, the 17th drops the oldest.
  if (calls_.size() >= kMaxPending)
    calls_.pop_front();
  calls_.push_back({browser_id, std::move(origin), std::move(arguments)});
}

std::optional<std::string> CAutoLoginCalls::Take(int browser_id, CefListValue& arguments) {
  for (auto it = calls_.begin(); it != calls_.end(); ++it) {
    if (it->browser_id == browser_id && SameArguments(*it->arguments, arguments)) {
      // Moved out before the erase, which destroys the entry.
      std::string origin = std::move(it->origin);
      calls_.erase(it);
      return origin;
    }
  }
  return std::nullopt;
}
