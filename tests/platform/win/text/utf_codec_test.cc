/*
 * Checks the conversions between UTF-8 and UTF-16 in both directions. Each table row goes through
 * a lossy and a strict function: the lossy one puts U+FFFD in place of malformed input, and the
 * strict one gives no result for the same input. Valid text must come out identical from both.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/win/text/utf_codec.h"

namespace {

using kelvo::win::Utf16ToUtf8Lossy;
using kelvo::win::Utf16ToUtf8Strict;
using kelvo::win::Utf8ToUtf16Lossy;
using kelvo::win::Utf8ToUtf16Strict;

using namespace std::string_literals;

TEST(UtfCodecTest, Utf8ToUtf16) {
  // The number of U+FFFD depends on how far a sequence was valid. E4 B8 is a good start of three
  // bytes, so it gives one; in E0 80 AF the 80 cannot follow E0, so the three bytes give one each.
  // After F0 9F 8E decoding resumes at C3, and the é survives. Some literals are split because a
  // following a or b would be read as another hex digit.
  const struct Case {
    const char* what;
    std::string utf8;
    std::u16string lossy;
    bool strict_ok;  // the strict mode gives `lossy` when true, nullopt when false
  } cases[] = {
      {"empty", "", u"", true},
      {"ASCII", "Kelvo", u"Kelvo", true},
      {"two and three bytes", "\xC3\xA9小号", u"é小号", true},
      {"non-BMP: a surrogate pair", "a\xF0\x9F\x8E\xAE", u"a\U0001F3AE", true},
      {"largest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF", true},
      {"embedded NUL kept", "a\0b"s, u"a\0b"s, true},
      {"a literal U+FFFD is text", "\xEF\xBF\xBD", u"\uFFFD", true},
      {"byte that starts nothing",
       "a\xFF"
       "b",
       u"a\uFFFDb", false},
      {"lone continuation byte",
       "\x80"
       "a",
       u"\uFFFDa", false},
      {"overlong two bytes", "\xC0\xAF", u"\uFFFD\uFFFD", false},
      {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD", false},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
      {"truncated at the end", "x\xE4\xB8", u"x\uFFFD", false},
      {"truncated before ASCII",
       "\xE4\xB8"
       "a",
       u"\uFFFDa", false},
      {"truncated four bytes then a valid one", "\xF0\x9F\x8E\xC3\xA9", u"\uFFFDé", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Utf8ToUtf16Lossy(c.utf8), c.lossy);
    const std::optional<std::u16string> strict = Utf8ToUtf16Strict(c.utf8);
    if (c.strict_ok) {
      // An optional without a value does not equal the text, so empty input must give an empty
      // string, not nullopt.
      EXPECT_EQ(strict, c.lossy);
    } else {
      EXPECT_EQ(strict, std::nullopt);
    }
  }
}

TEST(UtfCodecTest, Utf16ToUtf8) {
  // A surrogate is replaced on its own when its partner is absent or comes first, so DFAE D83C
  // gives two replacements, EF BF BD twice.
  const struct Case {
    const char* what;
    std::u16string utf16;
    std::string lossy;
    bool strict_ok;
  } cases[] = {
      {"empty", u"", "", true},
      {"BMP", u"é小号", "\xC3\xA9小号", true},
      {"surrogate pair", u"\U0001F3AE", "\xF0\x9F\x8E\xAE", true},
      {"embedded NUL kept", u"a\0b"s, "a\0b"s, true},
      {"lone high surrogate",
       u"a\xD800"
       u"b",
       "a\xEF\xBF\xBD"
       "b",
       false},
      {"lone low surrogate", u"\xDC00", "\xEF\xBF\xBD", false},
      {"high surrogate at the end", u"a\xD83C", "a\xEF\xBF\xBD", false},
      {"pair in the wrong order", u"\xDFAE\xD83C", "\xEF\xBF\xBD\xEF\xBF\xBD", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Utf16ToUtf8Lossy(c.utf16), c.lossy);
    const std::optional<std::string> strict = Utf16ToUtf8Strict(c.utf16);
    if (c.strict_ok) {
      EXPECT_EQ(strict, c.lossy);
    } else {
      EXPECT_EQ(strict, std::nullopt);
    }
  }
  // The wide API's null-terminated strings: null is empty, the terminator ends the text.
  EXPECT_EQ(Utf16ToUtf8Strict(static_cast<const char16_t*>(nullptr)), "");
  // Through a pointer the length is unknown, so the text stops at the first NUL; the string in the
  // table above carries its length and keeps the NUL.
  EXPECT_EQ(Utf16ToUtf8Strict(u"ab\0cd"), "ab");
}

}  // namespace
