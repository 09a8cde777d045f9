// CefString: the engine's string, UTF-16 like the Windows-API layer's WCHAR strings.
//
// Conversions from UTF-8 never fail: an ill-formed sequence becomes U+FFFD, so text from pages and
// files always gives a defined string. Not thread-safe per object (a value type).
#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class CefString {
 public:
  CefString() = default;
  CefString(const char* utf8);         // NOLINT(google-explicit-constructor)
  CefString(const std::string& utf8);  // NOLINT(google-explicit-constructor)
  CefString(std::string_view utf8);    // NOLINT(google-explicit-constructor)
  CefString(const char16_t* utf16);    // NOLINT(google-explicit-constructor)
  CefString(std::u16string utf16) : text_(std::move(utf16)) {}  // NOLINT
  CefString(std::u16string_view utf16) : text_(utf16) {}        // NOLINT
  CefString(const wchar_t* utf32);       // NOLINT(google-explicit-constructor)
  CefString(const std::wstring& utf32);  // NOLINT(google-explicit-constructor)

  std::string ToString() const;  // UTF-8
  std::wstring ToWString() const;
  const std::u16string& ToString16() const { return text_; }
  const char16_t* c_str() const { return text_.c_str(); }
  std::size_t length() const { return text_.length(); }
  std::size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  void clear() { text_.clear(); }

  bool FromString(const std::string& utf8);
  bool FromWString(const std::wstring& utf32);
  operator std::u16string() const { return text_; }  // NOLINT(google-explicit-constructor)

  friend bool operator==(const CefString&, const CefString&) = default;
  friend std::strong_ordering operator<=>(const CefString& a, const CefString& b) {
    return a.text_.compare(b.text_) <=> 0;
  }

 private:
  std::u16string text_;
};

namespace kelvo::engine {

// UTF-8 <-> UTF-16 with U+FFFD for anything ill-formed (lone surrogates, overlong forms, bytes
// that start no sequence).
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

}  // namespace kelvo::engine

template <>
struct std::hash<CefString> {
  std::size_t operator()(const CefString& s) const noexcept {
    return std::hash<std::u16string>()(s.ToString16());
  }
};
