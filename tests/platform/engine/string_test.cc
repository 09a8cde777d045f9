#include <gtest/gtest.h>

#include "platform/engine/cef_string.h"

namespace {

TEST(CefStringTest, RoundTripsUtf8AndUtf16) {
  const std::string text = "Kelvo游戏盒子 \xF0\x9F\x8E\xAE";  // includes a non-BMP character
  CefString s(text);
  EXPECT_EQ(s.length(), 12u);  // the emoji is a surrogate pair
  EXPECT_EQ(s.ToString(), text);
  EXPECT_EQ(CefString(s.ToWString()).ToString(), text);
  EXPECT_EQ(CefString(u"abc"), CefString("abc"));
}

TEST(CefStringTest, IllFormedInputBecomesReplacementCharacters) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},                                     // a byte that starts nothing
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong '/'
      {"\xED\xA0\x80",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // an encoded surrogate: no sequence starts ED A0
      {"x\xE4\xB8", "x\xEF\xBF\xBD"},            // truncated at the end
  };
  for (const auto& c : cases)
    EXPECT_EQ(CefString(c.in).ToString(), c.out);
  // A lone surrogate in UTF-16 also comes out as U+FFFD.
  const char16_t lone[] = {u'a', 0xD800, u'b', 0};
  EXPECT_EQ(CefString(lone).ToString(),
            "a\xEF\xBF\xBD"
            "b");
}

}  // namespace
