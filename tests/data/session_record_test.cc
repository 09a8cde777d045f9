// The record of open game windows: what it keeps, how documents it did not write are read, and
// that a damaged one is set aside whole rather than overwritten.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/data/data_directory.h"
#include "src/data/session_record.h"
#include "tests/data/data_test_env.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

// Fixture for the tests below. Path() names the record's file inside the test's data directory, so
// a test can plant, inspect or remove the file directly while SessionRecord reads and writes the
// same place.
class SessionRecordTest : public testing::DataFolderTest {
 protected:
  static std::string Path() { return GetDataDirectory() + "/" + SessionRecord::kFileName; }
};

TEST_F(SessionRecordTest, WindowsComeBackAsTheyWereSaved) {
  // The tab list is unsorted, repeats 3 and holds -1, so the round trip must keep order,
  // duplicates and that negative value; a -2 in a document is skipped by Parse further down.
  const std::vector<SessionWindow> windows = {
      {"https://games.example/a?x=1", 10, 20, 800, 600, false, {-1, 3, 1, 3}},
      {"https://games.example/b", 0, 0, 0, 0, true, {2}},
  };
  ASSERT_TRUE(SessionRecord::Save(windows));
  EXPECT_EQ(SessionRecord::Load(), windows);
  // An empty list is a valid record. It must load as no windows without being taken for damage,
  // which would leave a ":unreadable" file behind.
  ASSERT_TRUE(SessionRecord::Save({}));
  EXPECT_TRUE(SessionRecord::Load().empty());
  EXPECT_FALSE(fs::exists(Path() + ":unreadable"));
}

TEST_F(SessionRecordTest, DocumentsItDidNotWriteAreReadByTheirUsableWindows) {
  struct Case {
    const char* name;
    const char* text;
    // True when Parse must return no value at all; false with empty windows means a sound document
    // in which no window was usable.
    bool damaged;
    std::vector<SessionWindow> windows;
  };
  // What a window with one good tab and no usable place reads as: zero position and size,
  // maximised, even where the text says "maximized":false. In the odd tabs case only the integer 1
  // survives out of six entries.
  const SessionWindow plain{"https://g.example/", 0, 0, 0, 0, true, {1}};
  const Case cases[] = {
      {"not json", "{\"windows\":[", true, {}},
      {"not an object", "[1,2]", true, {}},
      {"no windows", "{}", true, {}},
      {"windows not a list", R"({"windows":{}})", true, {}},
      {"empty", R"({"windows":[]})", false, {}},
      {"no tabs", R"({"windows":[{"url":"https://g.example/","tabs":[]}]})", false, {}},
      {"script address", R"j({"windows":[{"url":"javascript:alert(1)","tabs":[1]}]})j", false, {}},
      {"file address", R"({"windows":[{"url":"file:///etc/passwd","tabs":[1]}]})", false, {}},
      {"address with a line break",
       R"({"windows":[{"url":"https://g.example/\r\nX: y","tabs":[1]}]})",
       false,
       {}},
      {"odd tabs skipped",
       R"({"windows":[{"url":"https://g.example/","tabs":["1",1.5,-2,null,1,1e30]}]})",
       false,
       {plain}},
      {"no place: maximised",
       R"({"windows":[{"url":"https://g.example/","tabs":[1],)"
       R"("maximized":false}]})",
       false,
       {plain}},
      {"a huge size: maximised",
       R"({"windows":[{"url":"https://g.example/","tabs":[1],"left":0,"top":0,)"
       R"("width":99999999,"height":5,"maximized":false}]})",
       false,
       {plain}},
      {"a bad window among good ones",
       R"({"windows":[7,{"url":"https://g.example/","tabs":[1]},{"tabs":[1]}]})",
       false,
       {plain}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::vector<SessionWindow>> parsed = SessionRecord::Parse(c.text);
    EXPECT_EQ(!parsed.has_value(), c.damaged);
    // Damaged cases hold no value, and dereferencing an empty optional is undefined.
    if (parsed) {
      EXPECT_EQ(*parsed, c.windows);
    }
  }
}

TEST_F(SessionRecordTest, ADamagedRecordIsIgnoredAndKeptAsideWhole) {
  ASSERT_TRUE(EnsureDirectory(GetDataDirectory()));
  WriteFile(Path(), "{\"windows\":[{\"url\":");
  // Load itself moves the damaged file aside, so the checks on both paths have to come after it.
  EXPECT_TRUE(SessionRecord::Load().empty());
  EXPECT_FALSE(fs::exists(Path()));
  EXPECT_EQ(ReadFile(Path() + ":unreadable"), "{\"windows\":[{\"url\":");
  ASSERT_TRUE(SessionRecord::Save({{"https://g.example/", 0, 0, 0, 0, true, {1}}}));
  // A later save writes a new record and leaves the copy set aside untouched.
  EXPECT_EQ(ReadFile(Path() + ":unreadable"), "{\"windows\":[{\"url\":");
  EXPECT_EQ(SessionRecord::Load().size(), 1U);

  // A folder in its place is never read, and set aside too.
  fs::remove(Path());
  fs::create_directory(Path());
  // The copy from the first half must go, so that a folder found under this name can only be the
  // one Load moved.
  fs::remove(Path() + ":unreadable");
  EXPECT_TRUE(SessionRecord::Load().empty());
  EXPECT_TRUE(fs::is_directory(Path() + ":unreadable"));
}

}  // namespace
}  // namespace kelvo
