#include "src/renderer/web_address.h"

#include <string>

#include "platform/engine/cef_string.h"
#include "platform/engine/origin.h"

namespace kelvo::page {
namespace {

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  if (text.size() < prefix.size())
    return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char16_t c = text[i];
    if (c >= u'A' && c <= u'Z')
      c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != prefix[i])
      return false;
  }
  return true;
}

// Control characters (C0, DEL, C1), the blanks and the other white space of Unicode, and the
// invisible marks that make an address read as something else.
bool IsRefusedUnit(char16_t c) {
  if (c <= 0x20 || (c >= 0x7F && c <= 0xA0))
    return true;
  switch (c) {
    case 0x1680:
    case 0x180E:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return (c >= 0x2000 && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
             (c >= 0x2066 && c <= 0x2069);
  }
}

bool HasLoneSurrogate(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
        return true;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool IsWebAddressToOpen(std::u16string_view url) {
  if (!StartsWithNoCase(url, u"http://") && !StartsWithNoCase(url, u"https://"))
    return false;
  for (char16_t c : url) {
    if (IsRefusedUnit(c))
      return false;
  }
  if (HasLoneSurrogate(url))
    return false;
  const kelvo::engine::Origin origin = kelvo::engine::Origin::FromUrl(CefString(url));
  return origin.scheme() == "http" || origin.scheme() == "https";
}

}  // namespace kelvo::page
