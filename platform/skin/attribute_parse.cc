/*
 * Reads layout values in one pass, keeping whatever was understood before the first unexpected
 * character. ParseSize and ParseInt reuse ParseRect and start from a zeroed RECT, because
 * ParseRect leaves its output untouched when it finds no number.
 */
#include "platform/skin/attribute_parse.h"

#include "platform/skin/dui_string.h"

namespace skin_attr {

// Missing numbers stay 0: "5, -3" gives {5, -3, 0, 0}, and "1,,3" stops at the empty place and
// gives {1, 0, 0, 0}.
bool ParseRect(std::u16string_view text, RECT* out) {
  long values[4] = {0, 0, 0, 0};
  int count = 0;
  size_t i = 0;
  while (count < 4) {
    while (i < text.size() && text[i] == u' ')
      ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
      negative = text[i] == u'-';
      ++i;
    }
    long v = 0;
    bool digits = false;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
      // Further digits are consumed but ignored, so v ends at 99999999 at most and cannot overflow
      // before it is clamped.
      if (v < 10000000)
        v = v * 10 + (text[i] - u'0');
      digits = true;
      ++i;
    }
    if (!digits)
      break;
    values[count++] = negative ? -v : v;
    while (i < text.size() && text[i] == u' ')
      ++i;
    if (i < text.size() && text[i] == u',')
      ++i;
    else
      break;
  }
  if (count == 0)
    return false;
  *out = RECT{ClampOffset(values[0]), ClampOffset(values[1]), ClampOffset(values[2]),
              ClampOffset(values[3])};
  return true;
}

RECT ClampSizes(RECT rc) {
  return RECT{ClampSize(rc.left), ClampSize(rc.top), ClampSize(rc.right), ClampSize(rc.bottom)};
}

SIZE ClampSizes(SIZE sz) {
  return SIZE{ClampSize(sz.cx), ClampSize(sz.cy)};
}

SIZE ParseSize(std::u16string_view text) {
  RECT rc{};
  ParseRect(text, &rc);
  return SIZE{rc.left, rc.top};
}

// "#FF8000" becomes 0xFFFF8000, while eight digits carry their own alpha and other lengths get
// none added.
DWORD ParseColor(std::u16string_view text) {
  while (!text.empty() && (text.front() == u'#' || text.front() == u' '))
    text.remove_prefix(1);
  if (text.size() > 1 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
    text.remove_prefix(2);
  }
  DWORD v = 0;
  int digits = 0;
  for (char16_t c : text) {
    int d = -1;
    if (c >= u'0' && c <= u'9')
      d = c - u'0';
    else if (c >= u'a' && c <= u'f')
      d = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
      d = c - u'A' + 10;
    // A ninth digit ends the loop before it is shifted in, so the first eight are kept.
    if (d < 0 || ++digits > 8)
      break;
    v = (v << 4) | static_cast<DWORD>(d);
  }
  // Six digits are an opaque RGB colour.
  if (digits == 6)
    v |= 0xFF000000;
  return v;
}

bool ParseBool(std::u16string_view text) {
  return EqualsNoCase(text, u"true");
}

int ParseInt(std::u16string_view text) {
  RECT rc{};
  ParseRect(text, &rc);
  return rc.left;
}

}  // namespace skin_attr
