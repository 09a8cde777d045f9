/*
 * Converts whole strings between UTF-16 and UTF-8 one code point at a time, putting a replacement
 * character where the input cannot be decoded instead of failing. The two functions are
 * independent and keep no state.
 */
#include "platform/win/utf16.h"

#include <glib.h>

namespace kelvo::win {

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // an unpaired surrogate
    }
    char buffer[6];
    const gint n = g_unichar_to_utf8(static_cast<gunichar>(c), buffer);
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

std::u16string FromUtf8(std::string_view text) {
  std::u16string out;
  const char* p = text.data();
  const char* end = text.data() + text.size();
  while (p < end) {
    gunichar c = g_utf8_get_char_validated(p, end - p);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      // Only one byte is skipped before decoding is tried again, so a truncated E4 B8 gives two
      // replacement characters.
      out.push_back(u'\uFFFD');
      ++p;
      continue;
    }
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    p = g_utf8_next_char(p);
  }
  return out;
}

}  // namespace kelvo::win
