/*
 * Decodes and encodes single code points and builds the whole-string conversions from them. The
 * decoders take a position that must lie inside the text and move it past what they used, by at
 * least one unit even on failure, so loops over them end. On nullopt the lossy conversions put in
 * the replacement character and go on, while the strict ones give up and drop the partial result.
 */
#include "platform/win/text/utf_codec.h"

namespace kelvo::win {

std::optional<char32_t> DecodeUtf8At(std::string_view text, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(text[pos++]);
  if (b0 < 0x80)
    return b0;
  // The number of continuation bytes and the range the first of them must lie in: the narrowed
  // ranges after E0, ED, F0 and F4 are what excludes overlong forms, surrogates and values past
  // U+10FFFF without decoding them first.
  int needed = 0;
  char32_t cp = 0;
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    // The lead byte's low bits start the value. For E2 82 AC it is 2, then 0x82, then 0x20AC.
    needed = 1, cp = b0 & 0x1FU;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    needed = 2, cp = b0 & 0x0FU;
    if (b0 == 0xE0)
      lower = 0xA0;
    else if (b0 == 0xED)
      upper = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    needed = 3, cp = b0 & 0x07U;
    if (b0 == 0xF0)
      lower = 0x90;
    else if (b0 == 0xF4)
      upper = 0x8F;
  } else {
    // A continuation byte on its own, or C0, C1 and F5 to FF, which start no valid sequence.
    return std::nullopt;
  }
  for (int i = 0; i < needed; ++i) {
    if (pos >= text.size())
      return std::nullopt;
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b < lower || b > upper)
      return std::nullopt;  // the offending byte starts the next attempt
    cp = (cp << 6U) | (b & 0x3FU);
    // The narrowed range applies to the first continuation byte only. ED A0 80 fails at A0, and as
    // A0 and 80 then fail on their own, a lossy conversion gives three replacements.
    lower = 0x80;
    upper = 0xBF;
    ++pos;
  }
  return cp;
}

std::optional<char32_t> DecodeUtf16At(std::u16string_view text, std::size_t& pos) {
  const char16_t c = text[pos++];
  if (c < 0xD800 || c > 0xDFFF)
    return c;
  // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. If no low surrogate follows, the
  // next unit is not consumed and gets decoded by itself.
  if (c <= 0xDBFF && pos < text.size() && text[pos] >= 0xDC00 && text[pos] <= 0xDFFF) {
    const char16_t low = text[pos++];
    return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10U) + (low - 0xDC00U);
  }
  return std::nullopt;
}

// Expects a code point as the decoders give it; surrogates and values past U+10FFFF are not
// checked for. 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6U)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3FU)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12U)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6U) & 0x3FU)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3FU)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18U)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12U) & 0x3FU)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6U) & 0x3FU)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3FU)));
  }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp >= 0x10000) {
    // What remains fits in 20 bits, ten for each surrogate: 0x1F600 leaves 0xF600, giving D83D and
    // DE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10U)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FFU)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

// Both lossy conversions run on every page function call and every engine string: ASCII, the bulk
// of such text, is copied here without a call per character.
std::u16string Utf8ToUtf16Lossy(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    if (const auto c = static_cast<unsigned char>(text[pos]); c < 0x80) {
      out.push_back(c);
      ++pos;
      continue;
    }
    AppendUtf16(out, DecodeUtf8At(text, pos).value_or(kReplacementCharacter));
  }
  return out;
}

std::string Utf16ToUtf8Lossy(std::u16string_view text) {
  std::string out;
  // Enough for pure ASCII; other text can need up to three bytes per unit, and the string then
  // grows.
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    if (const char16_t c = text[pos]; c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++pos;
      continue;
    }
    AppendUtf8(out, DecodeUtf16At(text, pos).value_or(kReplacementCharacter));
  }
  return out;
}

std::optional<std::u16string> Utf8ToUtf16Strict(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::optional<char32_t> cp = DecodeUtf8At(text, pos);
    if (!cp)
      return std::nullopt;
    AppendUtf16(out, *cp);
  }
  return out;
}

std::optional<std::string> Utf16ToUtf8Strict(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::optional<char32_t> cp = DecodeUtf16At(text, pos);
    if (!cp)
      return std::nullopt;
    AppendUtf8(out, *cp);
  }
  return out;
}

std::optional<std::string> Utf16ToUtf8Strict(const char16_t* text) {
  // A null pointer gives an empty string, not nullopt, which is kept for invalid text.
  if (text == nullptr)
    return std::string();
  return Utf16ToUtf8Strict(std::u16string_view(text));
}

}  // namespace kelvo::win
