#include "platform/win/text/ascii_case.h"

#include <iterator>

#include <gtest/gtest.h>

namespace kelvo::win {
namespace {

TEST(AsciiCase, OnlyLatinCapitalsFold) {
  const struct {
    std::u16string_view a, b;
    bool equal;
  } cases[] = {
      {u"loaddata", u"LoadData", true},
      {u"GETVERSION", u"getVersion", true},
      {u"", u"", true},
      {u"loaddata", u"loaddata2", false},
      {u"loaddata", u"loaddatb", false},
      // Letters outside A-Z keep their case, as in the C locale.
      {u"\u00c9t\u00e9", u"\u00e9t\u00e9", false},
      {u"\u0130", u"i", false},
      // '@' and '[' sit just beside the capitals and must not fold into '`' and '{'.
      {u"@[", u"`{", false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(EqualsIgnoringAsciiCase(cases[i].a, cases[i].b), cases[i].equal) << "case " << i;
  }
  EXPECT_TRUE(EqualsIgnoringAsciiCase(std::string_view("Ctrl"), std::string_view("CTRL")));
  EXPECT_FALSE(EqualsIgnoringAsciiCase(std::string_view("Ctrl"), std::string_view("Ctr")));
  EXPECT_TRUE(StartsWithIgnoringAsciiCase(u"HTTPS://example", u"https://"));
  EXPECT_FALSE(StartsWithIgnoringAsciiCase(u"http", u"https://"));
}

}  // namespace
}  // namespace kelvo::win
