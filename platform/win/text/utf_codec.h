// The one UTF-8 <-> UTF-16 codec of the client: the Windows-API layer and both sides of the browser
// engine convert through it, so that text replaced or refused in one place is replaced or refused
// the same way everywhere.
//
// Ill-formed input is a byte that starts no sequence, an overlong form, an encoded surrogate, a
// value past U+10FFFF or a truncated sequence in UTF-8, and an unpaired surrogate in UTF-16. Two
// modes:
//   Lossy  every ill-formed part becomes U+FFFD and the conversion never fails; for text that is
//          shown or passed on (window texts, page strings, the UTF-8 code page). A UTF-8 error
//          consumes its maximal subpart (the longest prefix that could have begun a valid
//          sequence, at least one byte), as Unicode recommends and browsers do, so "\xE4\xB8" gives
//          one U+FFFD and "\xED\xA0\x80" gives three.
//   Strict any ill-formed part fails the whole conversion (nullopt), never a partial string; for
//          names and paths, where a replaced character would name something else.
// Both keep embedded NULs and a literal U+FFFD. Thread-safe (no state).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::win {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

std::u16string Utf8ToUtf16Lossy(std::string_view text);
std::string Utf16ToUtf8Lossy(std::u16string_view text);

std::optional<std::u16string> Utf8ToUtf16Strict(std::string_view text);
std::optional<std::string> Utf16ToUtf8Strict(std::u16string_view text);
// NUL-terminated form of the wide API's strings; a null pointer gives an empty string.
std::optional<std::string> Utf16ToUtf8Strict(const char16_t* text);

// Code-point steps, for converters that work a character at a time (the code pages, UTF-32).
// Each decodes the code point at `pos` and advances past it; ill-formed input gives nullopt and
// advances past the units the lossy mode replaces with one U+FFFD. `pos` must be inside `text`.
std::optional<char32_t> DecodeUtf8At(std::string_view text, std::size_t& pos);
std::optional<char32_t> DecodeUtf16At(std::u16string_view text, std::size_t& pos);
// `code_point` must be a Unicode scalar value (no surrogate, at most U+10FFFF).
void AppendUtf8(std::string& out, char32_t code_point);
void AppendUtf16(std::u16string& out, char32_t code_point);

}  // namespace kelvo::win
