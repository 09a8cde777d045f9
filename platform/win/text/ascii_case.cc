/*
 * Compares text by folding A to Z on both sides and leaving other characters as they are, through
 * one template for narrow and UTF-16 text. Texts of different length are never equal.
 */
#include "platform/win/text/ascii_case.h"

#include <algorithm>

namespace kelvo::win {
namespace {

template <typename Char>
Char LowerAscii(Char c) {
  return c >= Char{'A'} && c <= Char{'Z'} ? static_cast<Char>(c - Char{'A'} + Char{'a'}) : c;
}

template <typename Char>
bool Equal(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  return std::ranges::equal(a, b, [](Char x, Char y) { return LowerAscii(x) == LowerAscii(y); });
}

}  // namespace

bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  return Equal(a, b);
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return Equal(a, b);
}

bool StartsWithIgnoringAsciiCase(std::u16string_view text, std::u16string_view prefix) {
  // The length test comes first, so a text shorter than the prefix is rejected.
  return text.size() >= prefix.size() && Equal(text.substr(0, prefix.size()), prefix);
}

}  // namespace kelvo::win
