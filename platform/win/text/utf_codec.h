// UTF-8 <-> UTF-16 for the Windows-API layer: window texts handed to GTK and the UTF-8 code page.
// One codec, so that every conversion of the layer replaces bad input the same way.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvo::win {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Invalid sequences become U+FFFD; never throws.
std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);

// Code-point steps of the two conversions, for converters that work a character at a time.
// DecodeUtf8At: one code point at `pos`, advancing past it; an invalid or truncated sequence
// (overlong form, surrogate, value past U+10FFFF) consumes one byte and gives U+FFFD.
char32_t DecodeUtf8At(std::string_view text, std::size_t& pos);
// DecodeUtf16At: one code point at `pos`, advancing past it; an unpaired surrogate gives U+FFFD.
char32_t DecodeUtf16At(std::u16string_view text, std::size_t& pos);
void AppendUtf8(std::string& out, char32_t code_point);
void AppendUtf16(std::u16string& out, char32_t code_point);

}  // namespace kelvo::win
