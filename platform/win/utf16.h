// UTF-16 <-> UTF-8 for window texts handed to GTK (GLib's converters underneath).
#pragma once

#include <string>
#include <string_view>

namespace kelvo::win {

// Invalid sequences become U+FFFD; never throws.
std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);

}  // namespace kelvo::win
