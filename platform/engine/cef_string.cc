#include "platform/engine/cef_string.h"

#include <cstdint>

namespace kelvo::engine {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c >= 0x10000) {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(c));
  }
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Decodes one code point at `i` and advances past the bytes it used; an ill-formed sequence
// consumes its maximal valid prefix (at least one byte) and yields U+FFFD.
char32_t DecodeUtf8(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<std::uint8_t>(s[i++]);
  if (b0 < 0x80)
    return b0;
  int extra = 0;
  char32_t c = 0;
  char32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    extra = 1, c = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    extra = 2, c = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    extra = 3, c = b0 & 0x07, min = 0x10000;
  } else {
    return kReplacement;
  }
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size())
      return kReplacement;
    const auto b = static_cast<std::uint8_t>(s[i]);
    if ((b & 0xC0) != 0x80)
      return kReplacement;
    c = (c << 6) | (b & 0x3F);
    ++i;
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
    return kReplacement;
  return c;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();)
    AppendUtf16(out, DecodeUtf8(utf8, i));
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    AppendUtf8(out, c);
  }
  return out;
}

}  // namespace kelvo::engine

using kelvo::engine::Utf16ToUtf8;
using kelvo::engine::Utf8ToUtf16;

CefString::CefString(const char* utf8) : text_(utf8 ? Utf8ToUtf16(utf8) : std::u16string()) {}
CefString::CefString(const std::string& utf8) : text_(Utf8ToUtf16(utf8)) {}
CefString::CefString(std::string_view utf8) : text_(Utf8ToUtf16(utf8)) {}
CefString::CefString(const char16_t* utf16) : text_(utf16 ? utf16 : u"") {}
CefString::CefString(const wchar_t* utf32) {
  if (utf32)
    FromWString(utf32);
}
CefString::CefString(const std::wstring& utf32) {
  FromWString(utf32);
}

std::string CefString::ToString() const {
  return Utf16ToUtf8(text_);
}

std::wstring CefString::ToWString() const {
  std::wstring out;
  for (std::size_t i = 0; i < text_.size(); ++i) {
    char32_t c = text_[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text_.size() && text_[i + 1] >= 0xDC00 &&
        text_[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text_[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    out.push_back(static_cast<wchar_t>(c));
  }
  return out;
}

bool CefString::FromString(const std::string& utf8) {
  text_ = Utf8ToUtf16(utf8);
  return true;
}

bool CefString::FromWString(const std::wstring& utf32) {
  text_.clear();
  for (wchar_t w : utf32) {
    auto c = static_cast<char32_t>(w);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
      c = 0xFFFD;
    if (c >= 0x10000) {
      c -= 0x10000;
      text_.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      text_.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      text_.push_back(static_cast<char16_t>(c));
    }
  }
  return true;
}
