// UTF-8 <-> UTF-16 conversion for the wide (W) entry points of the system services. Invalid input
// gives nullopt, never a partial string.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvo::win {

std::optional<std::string> Utf16ToUtf8(std::u16string_view text);
// Null-terminated form; a null pointer gives an empty string.
std::optional<std::string> Utf16ToUtf8(const char16_t* text);
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);

}  // namespace kelvo::win
