// Parsing of layout attribute values: "l,t,r,b" rectangles, "cx,cy" sizes, colours written as
// "0xAARRGGBB" or "#AARRGGBB", booleans and integers. Every parser accepts any text and answers a
// defined value for malformed input (missing numbers read as 0, junk stops the parse).
#pragma once

#include <string_view>

#include "platform/win/win_types.h"

namespace skin_attr {

// Up to four comma-separated integers; false when the text holds none.
bool ParseRect(std::u16string_view text, RECT* out);
SIZE ParseSize(std::u16string_view text);
DWORD ParseColor(std::u16string_view text);
bool ParseBool(std::u16string_view text);
int ParseInt(std::u16string_view text);

}  // namespace skin_attr
