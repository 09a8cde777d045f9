// Text written into script source as a string literal's content.
#include <string>

#include <gtest/gtest.h>

#include "src/browser/js_string.h"

namespace kelvo::js {
namespace {

// The result has to stay inside a quoted literal of either kind, on one line, and read back as the
// same text.
TEST(JsStringTest, EveryTextBecomesTheContentOfOneLiteral) {
  struct Case {
    const char* name;
    std::u16string text;
    std::u16string escaped;
  };
  const Case cases[] = {
      {"plain text stays", u"user_01", u"user_01"},
      {"Chinese stays", u"小号1", u"小号1"},
      {"empty", u"", u""},
      {"double quote", u"a\"b", u"a\\\"b"},
      {"single quote", u"it's", u"it\\'s"},
      {"backslash", u"a\\b", u"a\\\\b"},
      {"backslash before a quote", u"\\\"", u"\\\\\\\""},
      {"line feed and carriage return", u"a\nb\rc", u"a\\nb\\rc"},
      {"line and paragraph separators", u"a\u2028b\u2029c", u"a\\u2028b\\u2029c"},
      {"control characters", std::u16string(u"\x01\t\x1f\x7f", 4), u"\\u0001\\u0009\\u001f\\u007f"},
      {"NUL", std::u16string(u"a\0b", 3), u"a\\u0000b"},
      {"a pair beyond the BMP stays", u"\U0001F600", u"\U0001F600"},
      {"lone high surrogate", std::u16string{u'a', char16_t(0xD83D), u'b'}, u"a\\ud83db"},
      {"lone low surrogate", std::u16string{char16_t(0xDE00)}, u"\\ude00"},
      {"reversed pair", std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, u"\\ude00\\ud83d"},
      {"high surrogate at the end", std::u16string{u'x', char16_t(0xD800)}, u"x\\ud800"},
      {"an attempt to end the call", u"\"); steal(\"", u"\\\"); steal(\\\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EscapeJsString(c.text), c.escaped) << c.name;
}

TEST(JsStringTest, Utf8TextWithInvalidBytesReadsAsReplacementCharacters) {
  EXPECT_EQ(EscapeJsStringUtf8("密码\"\n"), "密码\\\"\\n");
  // The literal is split because b is a hex digit and would otherwise be read as part of \xff.
  // That byte is not valid UTF-8 and becomes U+FFFD, the bytes ef bf bd.
  EXPECT_EQ(EscapeJsStringUtf8("a\xff"
                               "b"),
            "a\xef\xbf\xbd"
            "b");
}

}  // namespace
}  // namespace kelvo::js
