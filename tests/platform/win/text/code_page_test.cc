#include <string>

#include <gtest/gtest.h>

#include "platform/win/text/code_page.h"

namespace {

class CodePageTest : public ::testing::Test {
 protected:
  void TearDown() override { SetAnsiCodePage(CP_UTF8); }
};

TEST_F(CodePageTest, Utf8DecodingReplacesEveryInvalidSequence) {
  struct Case {
    std::string utf8;
    std::u16string wide;
  } cases[] = {
      {"abc", u"abc"},
      {"小号", u"小号"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},  // Surrogate pair.
      {"a\xFF"
       "b",
       u"a\uFFFDb"},                                      // Byte that never starts a sequence.
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // Overlong '/'.
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // Encoded surrogate.
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // Past U+10FFFF.
      {"\xE5\xB0", u"\uFFFD"},  // Truncated at the end: one for the whole partial sequence.
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MultiByteToWide(CP_UTF8, c.utf8), c.wide);
  }
  // Unpaired surrogates have no UTF-8 form.
  EXPECT_EQ(WideToMultiByte(CP_UTF8, u"a\xD800z\xDC00"), "a\xEF\xBF\xBDz\xEF\xBF\xBD");
}

TEST_F(CodePageTest, TheConversionsFollowTheWindowsSizeRules) {
  // Length -1: the NUL is converted and counted.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "小号", -1, nullptr, 0), 3);
  WCHAR wide[3];
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "小号", -1, wide, 3), 3);
  EXPECT_EQ(std::u16string(wide), u"小号");
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "小号", -1, wide, 2), 0);  // Too small.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "小号", 3, wide, 3), 1);   // Explicit length: no NUL.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, nullptr, -1, wide, 3), 0);
  EXPECT_EQ(MultiByteToWideChar(12345, 0, "a", -1, wide, 3), 0);  // Unknown code page.

  char narrow[8];
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"小", -1, nullptr, 0, nullptr, nullptr), 4);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"小", -1, narrow, 8, nullptr, nullptr), 4);
  EXPECT_STREQ(narrow, "小");
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"小", -1, narrow, 3, nullptr, nullptr), 0);
}

TEST_F(CodePageTest, TheAnsiCodePageCanBeSwitchedToGbk) {
  EXPECT_EQ(GetACP(), CP_UTF8);
  EXPECT_FALSE(SetAnsiCodePage(12345));
  EXPECT_EQ(GetACP(), CP_UTF8);
  ASSERT_TRUE(SetAnsiCodePage(936));
  EXPECT_EQ(GetACP(), 936U);

  EXPECT_EQ(WideToMultiByte(CP_ACP, u"小号a"),
            "\xD0\xA1\xBA\xC5"
            "a");
  EXPECT_EQ(MultiByteToWide(CP_ACP,
                            "\xD0\xA1\xBA\xC5"
                            "a"),
            u"小号a");

  // No GBK form: the default character, and the flag says so.
  bool used = false;
  EXPECT_EQ(WideToMultiByte(CP_ACP, u"a\U0001F600b", &used), "a?b");
  EXPECT_TRUE(used);
  WideToMultiByte(CP_ACP, u"小", &used);
  EXPECT_FALSE(used);
  char narrow[8];
  BOOL used_default = FALSE;
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\U0001F600", -1, narrow, 8, "#", &used_default), 2);
  EXPECT_STREQ(narrow, "#");
  EXPECT_EQ(used_default, TRUE);

  // Bytes that are not GBK: replaced one by one, the rest still decoded.
  EXPECT_EQ(MultiByteToWide(CP_ACP,
                            "\xFF"
                            "a\xD0\xA1\x81"),
            u"\uFFFDa小\uFFFD");
}

}  // namespace
