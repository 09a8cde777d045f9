// Parsing of layout attribute values: "l,t,r,b" rectangles, "cx,cy" sizes, colours written as
// "0xAARRGGBB" or "#AARRGGBB", booleans and integers. Every parser accepts any text and answers a
// defined value for malformed input (missing numbers read as 0, junk stops the parse). Numbers are
// held to +-kMaxLayoutValue: no window or control is larger, and the drawing code below cannot
// take values near the integer limits (cairo's fixed-point coordinates end at about 8 million).
#pragma once

#include <string_view>

#include "platform/win/win_types.h"

namespace skin_attr {

inline constexpr int kMaxLayoutValue = 32767;
// Computed positions (a long scrolled list, floats far out) may go further than one value, but no
// further than this.
inline constexpr int kMaxCoordinate = 1 << 20;

// The value held to 0..kMaxLayoutValue (sizes, border widths, corners).
inline int ClampSize(long value) {
  return value < 0 ? 0 : value > kMaxLayoutValue ? kMaxLayoutValue : static_cast<int>(value);
}
inline int ClampOffset(long value) {
  return value < -kMaxLayoutValue  ? -kMaxLayoutValue
         : value > kMaxLayoutValue ? kMaxLayoutValue
                                   : static_cast<int>(value);
}
RECT ClampSizes(RECT rc);
SIZE ClampSizes(SIZE sz);

// Up to four comma-separated integers; false when the text holds none.
bool ParseRect(std::u16string_view text, RECT* out);
SIZE ParseSize(std::u16string_view text);
DWORD ParseColor(std::u16string_view text);
bool ParseBool(std::u16string_view text);
int ParseInt(std::u16string_view text);

}  // namespace skin_attr
