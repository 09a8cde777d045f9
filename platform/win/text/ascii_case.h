// Case-blind comparison of names (page functions, page commands, key names, switches): only A to Z
// fold, as the C runtime's _wcsicmp does in the "C" locale, so a name matches the same way whatever
// the user's language.
#pragma once

#include <string_view>

namespace kelvo::win {

bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b);
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
bool StartsWithIgnoringAsciiCase(std::u16string_view text, std::u16string_view prefix);

}  // namespace kelvo::win
