/*
 * Converts CefString between its UTF-16 text and UTF-8 or 32-bit wide strings. The UTF-8 paths go
 * through the two functions in kelvo::engine, the wide paths one code point at a time.
 */
#include "platform/engine/cef_string.h"

#include "platform/win/text/utf_codec.h"

namespace kelvo::engine {

std::u16string Utf8ToUtf16(std::string_view utf8) {
  return kelvo::win::Utf8ToUtf16Lossy(utf8);
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  return kelvo::win::Utf16ToUtf8Lossy(utf16);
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
  // An upper bound: a surrogate pair is two units but one wide character.
  out.reserve(text_.size());
  // The loop has no step of its own: the decoder moves i forward.
  for (std::size_t i = 0; i < text_.size();) {
    const char32_t c =
        kelvo::win::DecodeUtf16At(text_, i).value_or(kelvo::win::kReplacementCharacter);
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
    // A negative wchar_t casts to a huge value and fails the first test. Surrogates are replaced
    // singly, so a matching pair gives two U+FFFD.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
      c = kelvo::win::kReplacementCharacter;
    kelvo::win::AppendUtf16(text_, c);
  }
  return true;
}
