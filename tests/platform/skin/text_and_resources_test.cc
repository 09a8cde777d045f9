// The string type, attribute values, and the in-memory resource zip.
#include <gtest/gtest.h>
#include <zip.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/skin/attribute_parse.h"
#include "platform/skin/dui_string.h"
#include "platform/skin/paint_manager_ui.h"
#include "platform/skin/resource_zip.h"

namespace {

TEST(DuiStringTest, FormatsTheTextsTheWindowsBuild) {
  CDuiString s;
  s.Format(u"老板键 (%s)", u"Ctrl+Alt+B");
  EXPECT_EQ(s, CDuiString(u"老板键 (Ctrl+Alt+B)"));
  s.Format(u"%s | %s", u"昵称", u"Game");
  EXPECT_EQ(s, CDuiString(u"昵称 | Game"));
  // The width of %05d counts the sign, so -42 becomes -0042 with two zeros, while %-3d pads on the
  // right and turns 5 into the digit and two spaces.
  s.Format(u"%d/%u/%x/%05d/%-3d|/%c/%%", -7, 7U, 255U, -42, 5, u'字');
  EXPECT_EQ(s, CDuiString(u"-7/7/ff/-0042/5  |/字/%"));
  // A null %s prints nothing; an unknown directive and a trailing % stay as written.
  s.Format(u"[%s][%q]%", static_cast<const TCHAR*>(nullptr));
  // Only one argument is passed, so %q has to be copied through without reading another from the
  // argument list.
  EXPECT_EQ(s, CDuiString(u"[][%q]%"));
}

TEST(DuiStringTest, ComparesFindsAndSlices) {
  const CDuiString s(u"Btn_NewLabel");
  EXPECT_EQ(s.CompareNoCase(u"btn_newlabel"), 0);
  EXPECT_NE(s.Compare(u"btn_newlabel"), 0);
  // After case folding, c sorts before d. A plain code unit comparison would answer the other way,
  // since lowercase a (0x61) is above uppercase A (0x41).
  EXPECT_LT(CDuiString(u"abc").CompareNoCase(u"ABD"), 0);
  EXPECT_EQ(s.Find(u"New"), 4);
  EXPECT_EQ(s.Find(u'_'), 3);
  EXPECT_EQ(s.Find(u"zz"), -1);
  // The B at index 0 does not count, because the search starts at index 99, past the 12
  // characters, and must answer -1 rather than read there.
  EXPECT_EQ(s.Find(u'B', 99), -1);
  EXPECT_EQ(s.Mid(4, 3), CDuiString(u"New"));
  EXPECT_EQ(s.Mid(50), CDuiString());
  EXPECT_EQ(s.Left(3), CDuiString(u"Btn"));
  EXPECT_EQ(s.Right(5), CDuiString(u"Label"));
  CDuiString r(u"a-b-c");
  // The result is the number of matches replaced. Inserted text is not searched again, otherwise
  // replacing one dash with two would never finish.
  EXPECT_EQ(r.Replace(u"-", u"--"), 2);
  EXPECT_EQ(r, CDuiString(u"a--b--c"));
  EXPECT_EQ(CDuiString(static_cast<const TCHAR*>(nullptr)).GetLength(), 0);
}

TEST(DuiStringTest, ConvertsUtf8BothWaysAndReplacesInvalidInput) {
  const std::string utf8 = "Kelvo游戏大厅 \xF0\x9F\x8E\xAE";
  const CDuiString wide = CDuiString::FromUtf8(utf8);
  // Length counts UTF-16 units: 5 for the Latin letters, 4 for the Chinese characters, 1 for the
  // space and 2 for the emoji.
  EXPECT_EQ(wide.GetLength(), 12);  // the emoji is a surrogate pair
  EXPECT_EQ(wide.ToUtf8(), utf8);
  struct Case {
    const char* input;
    std::u16string expected;
  } cases[] = {
      {"a\xFFz", u"a\uFFFDz"},                  // byte that never starts a sequence
      {"\xE6\xB8", u"\uFFFD\uFFFD"},            // truncated sequence
      {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong form
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
  };
  // In these cases each undecodable byte yields its own U+FFFD, so the two bytes E6 B8 give two
  // and the three bytes ED A0 80 give three.
  for (const Case& c : cases)
    EXPECT_EQ(Utf8ToUtf16Lenient(c.input), c.expected) << c.input;
  // A lone surrogate in UTF-16 becomes U+FFFD in UTF-8.
  EXPECT_EQ(Utf16ToUtf8Lenient(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

TEST(AttributeParseTest, ReadsLayoutValues) {
  RECT rc{};
  EXPECT_TRUE(skin_attr::ParseRect(u"-20,15,-10,5", &rc));
  EXPECT_EQ(rc.left, -20);
  EXPECT_EQ(rc.bottom, 5);
  // rc still holds -10 in right from the first call, so the 0 below shows that missing values are
  // written and not left stale.
  EXPECT_TRUE(skin_attr::ParseRect(u"15,12", &rc));  // missing values are 0
  EXPECT_EQ(rc.top, 12);
  EXPECT_EQ(rc.right, 0);
  EXPECT_FALSE(skin_attr::ParseRect(u"junk", &rc));
  EXPECT_EQ(skin_attr::ParseColor(u"0xFF2A7EFA"), 0xFF2A7EFAU);
  EXPECT_EQ(skin_attr::ParseColor(u"#FFFF00FF"), 0xFFFF00FFU);
  EXPECT_EQ(skin_attr::ParseColor(u"#112233"), 0xFF112233U);      // RGB only: opaque
  EXPECT_EQ(skin_attr::ParseColor(u"0x123456789"), 0x12345678U);  // extra digits are ignored
  EXPECT_TRUE(skin_attr::ParseBool(u"TRUE"));
  EXPECT_FALSE(skin_attr::ParseBool(u"1"));
  // Numbers saturate at the layout bound, with no overflow on the way.
  EXPECT_EQ(skin_attr::ParseInt(u"99999999999"), skin_attr::kMaxLayoutValue);
  EXPECT_EQ(skin_attr::ParseInt(u"-99999999999"), -skin_attr::kMaxLayoutValue);
}

// A zip written with libzip into memory-backed bytes.
std::vector<std::uint8_t> MakeZip(const std::vector<std::pair<std::string, std::string>>& entries) {
  // The process id keeps test processes running at the same time from overwriting each other's
  // archive.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("kelvo_skin_zip_" + std::to_string(::getpid()));
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  EXPECT_NE(archive, nullptr);
  for (const auto& [name, data] : entries) {
    // libzip does not copy this buffer, and the final 0 tells it not to free it. The data must
    // live until zip_close reads it, which holds because entries belongs to the caller.
    zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
    // Once added, the source belongs to the archive and must not be freed here.
    zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
  }
  // libzip writes the file only on close, so reading it back has to come after this.
  EXPECT_EQ(zip_close(archive), 0);
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
  std::filesystem::remove(path);
  return bytes;
}

TEST(ResourceZipTest, FindsEntriesWithEitherSeparatorAndAnyCase) {
  const auto bytes = MakeZip(
      {{"images/ico.png", "PNG"}, {"mainWnd.xml", "<Window/>"}, {"legacy\\old.txt", "old"}});
  auto zip = CResourceZip::Open(bytes.data(), bytes.size());
  ASSERT_NE(zip, nullptr);
  struct Case {
    const char* name;
    const char* expected;  // null: not found
  } cases[] = {
      {"images\\ico.png", "PNG"},     {"images/ico.png", "PNG"},     {"IMAGES\\ICO.PNG", "PNG"},
      {"./mainWnd.xml", "<Window/>"}, {"/mainWnd.xml", "<Window/>"}, {"legacy/old.txt", "old"},
      {"legacy\\old.txt", "old"},     {"images", nullptr},           {"", nullptr},
      {"missing.png", nullptr},
  };
  for (const Case& c : cases) {
    const auto data = zip->Read(c.name);
    if (c.expected == nullptr) {
      EXPECT_FALSE(data.has_value()) << c.name;
    } else {
      // This has to be an ASSERT, since the next line dereferences data.
      ASSERT_TRUE(data.has_value()) << c.name;
      EXPECT_EQ(std::string(data->begin(), data->end()), c.expected) << c.name;
    }
  }
}

TEST(ResourceZipTest, RefusesBytesThatAreNoZip) {
  const std::string garbage = "this is not a zip archive at all";
  EXPECT_EQ(CResourceZip::Open(garbage.data(), garbage.size()), nullptr);
  EXPECT_EQ(CResourceZip::Open(nullptr, 10), nullptr);
  auto bytes = MakeZip({{"a.xml", std::string(4000, 'x')}});
  // Cut off the central directory: the archive cannot be opened.
  EXPECT_EQ(CResourceZip::Open(bytes.data(), bytes.size() / 2), nullptr);
  // A refused zip must also leave nothing registered, which the next check confirms.
  EXPECT_FALSE(
      CPaintManagerUI::SetResourceZip(garbage.data(), static_cast<unsigned>(garbage.size())));
  EXPECT_FALSE(CPaintManagerUI::IsResourceZipSet());
}

TEST(ResourceZipTest, CorruptEntryDataReadsAsMissing) {
  // Incompressible text, so the flipped bytes below land in the entry's data.
  std::string body;
  // The fixed seed gives the same body on every run. Unsigned arithmetic wraps by definition, and
  // the letters come from the upper bits because the low bits of such a generator repeat quickly.
  unsigned seed = 12345;
  for (int i = 0; i < 2000; ++i) {
    seed = seed * 1103515245U + 12345U;
    body.push_back(static_cast<char>('a' + (seed >> 16) % 26));
  }
  auto bytes = MakeZip({{"a.txt", body}});
  // Flip payload bytes (stored after the 30-byte local header and the name): the entry's
  // checksum or inflation fails, and the read answers nothing rather than wrong bytes.
  for (size_t i = 40; i < 60 && i < bytes.size(); ++i)
    bytes[i] ^= 0x5A;
  // Opening still succeeds because the central directory at the end is untouched, so the damage
  // can only show in Read.
  auto zip = CResourceZip::Open(bytes.data(), bytes.size());
  ASSERT_NE(zip, nullptr);
  const auto data = zip->Read("a.txt");
  // Either no data or the exact body passes; altered text fails.
  EXPECT_TRUE(!data.has_value() || std::string(data->begin(), data->end()) == body);
}

TEST(ResourceFolderTest, ReadsBelowTheFolderOnlyWithoutAZip) {
  // Resources are process-wide state, so anything an earlier test registered is cleared first.
  CPaintManagerUI::ResetResources();
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kelvo_skin_dir_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "images");
  std::ofstream(dir / "images" / "a.png") << "A";
  // This file really exists next to the folder, so the failed load below means the path was
  // refused and not that the file was absent.
  std::ofstream(dir.parent_path() / ("kelvo_secret_" + std::to_string(::getpid()))) << "S";
  CPaintManagerUI::SetResourcePath(CDuiString::FromUtf8(dir.string()));
  EXPECT_TRUE(CPaintManagerUI::LoadResource(u"images\\a.png").has_value());
  EXPECT_FALSE(CPaintManagerUI::LoadResource(
                   CDuiString::FromUtf8("../kelvo_secret_" + std::to_string(::getpid())))
                   .has_value());
  // The path is dropped before the folder is deleted, so later tests do not inherit a missing
  // directory.
  CPaintManagerUI::ResetResources();
  std::filesystem::remove_all(dir);
  std::filesystem::remove(dir.parent_path() / ("kelvo_secret_" + std::to_string(::getpid())));
}

}  // namespace
