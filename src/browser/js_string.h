// Text written into script source as the content of a JavaScript string literal. Every script the
// client builds from data (account names, passwords, element ids, addresses) goes through here, so
// that no value can end the literal and become code. Any thread.
#pragma once

#include <string>
#include <string_view>

namespace kelvo::js {

// `text` as it must stand between double quotes (or single quotes) in script source, so that the
// literal's value is exactly `text`: a backslash and both quote marks get a backslash, line feed
// and carriage return become \n and \r, U+2028 and U+2029 (line ends inside script source)
// become \u2028 and \u2029, every other character below U+0020 and U+007F become \u00XX, and a
// surrogate that is not half of a pair becomes its \uXXXX escape (the value keeps the very code
// unit). Everything else, pairs for characters beyond the BMP included, stays as it is.
std::u16string EscapeJsString(std::u16string_view text);

// The same for UTF-8 text; an invalid byte sequence reads as U+FFFD. UTF-8 out.
std::string EscapeJsStringUtf8(std::string_view text);

}  // namespace kelvo::js
