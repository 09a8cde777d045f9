/*
 * Makes one pass over UTF-16 text and sorts each code unit into a short escape, a hex escape or a
 * plain copy. The UTF-8 entry point converts, runs the same pass and converts back, so both follow
 * one set of rules.
 */
#include "src/browser/js_string.h"

#include "platform/win/text/utf_codec.h"

namespace kelvo::js {
namespace {

bool IsHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

void AppendUnicodeEscape(std::u16string& out, char16_t c) {
  static constexpr char16_t kHex[] = u"0123456789abcdef";
  out += u"\\u";
  out += kHex[(c >> 12) & 0xF];
  out += kHex[(c >> 8) & 0xF];
  out += kHex[(c >> 4) & 0xF];
  out += kHex[c & 0xF];
}

}  // namespace

std::u16string EscapeJsString(std::u16string_view text) {
  std::u16string out;
  // Room for about one added unit per eight: 80 units reserve 92. The string grows by itself
  // beyond that.
  out.reserve(text.size() + text.size() / 8 + 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    switch (c) {
      case u'\\':
        out += u"\\\\";
        continue;
      case u'"':
        out += u"\\\"";
        continue;
      case u'\'':
        out += u"\\'";
        continue;
      case u'\n':
        out += u"\\n";
        continue;
      case u'\r':
        out += u"\\r";
        continue;
      default:
        break;
    }
    if (c < 0x20 || c == 0x7F || c == 0x2028 || c == 0x2029) {
      AppendUnicodeEscape(out, c);
    } else if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      // Both halves are copied in one turn and the index steps past the low one; otherwise the
      // next turn would escape it as a lone half.
      out += c;
      out += text[++i];
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      // Raw in the source, a lone half would not survive the script's trip as UTF-8.
      AppendUnicodeEscape(out, c);
    } else {
      out += c;
    }
  }
  return out;
}

std::string EscapeJsStringUtf8(std::string_view text) {
  return kelvo::win::Utf16ToUtf8Lossy(EscapeJsString(kelvo::win::Utf8ToUtf16Lossy(text)));
}

}  // namespace kelvo::js
