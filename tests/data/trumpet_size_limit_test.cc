// The account list's size limit: the store never writes a list that grows past it, and a list
// that is larger all the same (an older version's, one written by hand) is still read.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "src/data/trumpet_document.h"
#include "src/data/trumpet_store.h"
#include "tests/data/data_test_env.h"
#include "tests/data/trumpet_test_util.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::TrumpetFileIdentity;
using testing::TrumpetPath;

// A list as the store writes it, of exactly `bytes` bytes, entries 1 to n with padded
// nicknames (none of them a default one).
std::string ListOfSize(std::size_t bytes) {
  const std::string padding(200, 'p');
  json list = json::array();
  std::size_t size = 2;  // the brackets
  int id = 1;
  while (true) {
    json entry = {{"auto_login", false}, {"id", id}, {"nickname", padding}};
    const std::size_t next = entry.dump().size() + (list.empty() ? 0 : 1);
    if (size + next + 300 > bytes)
      break;
    list.push_back(entry);
    size += next;
    ++id;
  }
  // The last entry takes up the rest.
  json last = {{"auto_login", false}, {"id", id}, {"nickname", ""}};
  const std::size_t rest = bytes - size - last.dump().size() - 1;
  last["nickname"] = std::string(rest, 'q');
  list.push_back(last);
  std::string text = list.dump();
  EXPECT_EQ(text.size(), bytes);
  return text;
}

// What AppendDefaultTrumpet adds to a list whose largest id is `largest`.
std::size_t DefaultEntryBytes(int largest) {
  return 1 + json{{"auto_login", false}, {"id", largest + 1}, {"nickname", "小号1"}}.dump().size();
}

int LargestId(const std::string& text) {
  return json::parse(text).back()["id"].get<int>();
}

class TrumpetSizeLimitTest : public testing::DataFolderTest {};

TEST_F(TrumpetSizeLimitTest, AChangeNeverGrowsTheListPastTheLimitAndALargerListIsStillRead) {
  struct Case {
    const char* name;
    std::size_t bytes_past_room;  // the list's size less the room an append needs
    bool grows;                   // the append is written
  };
  // Room: kMaxTrumpetDocumentBytes minus what one default entry takes.
  const Case cases[] = {
      {"a list that reaches the limit exactly", 0, true},
      {"one byte more", 1, false},
      {"a list already past the limit (17,086 accounts)", 1U << 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(GetDataDirectory());
    // The default entry's size depends on the largest id, which depends on the size.
    std::string text = ListOfSize(kMaxTrumpetDocumentBytes - 300 + c.bytes_past_room);
    const std::size_t entry = DefaultEntryBytes(LargestId(text));
    text = ListOfSize(kMaxTrumpetDocumentBytes - entry + c.bytes_past_room);
    ASSERT_EQ(DefaultEntryBytes(LargestId(text)), entry);
    ASSERT_TRUE(SaveRecord("trumpet", text));
    const int largest = LargestId(text);
    const auto before = TrumpetFileIdentity();

    // Every reader sees the whole list.
    ASSERT_TRUE(TrumpetStore::LoadTrumpetList().has_value());
    EXPECT_EQ(TrumpetStore::NextTrumpetId(), largest + 1);
    EXPECT_TRUE(TrumpetStore::FindTrumpet(largest).has_value());
    EXPECT_EQ(TrumpetStore::ListTrumpets().size(), static_cast<std::size_t>(largest));

    EXPECT_EQ(TrumpetStore::AppendDefaultTrumpet(largest + 1), c.grows);
    if (c.grows) {
      EXPECT_EQ(fs::file_size(TrumpetPath()), kMaxTrumpetDocumentBytes);
      EXPECT_TRUE(TrumpetStore::FindTrumpet(largest + 1).has_value());
    } else {
      EXPECT_EQ(TrumpetFileIdentity(), before) << "the record was written";
      EXPECT_EQ(DataFolderTest::ReadFile(TrumpetPath()), text);
      EXPECT_FALSE(TrumpetStore::FindTrumpet(largest + 1).has_value());
    }
    // Nothing is set aside, and a change that makes the list smaller is written.
    EXPECT_FALSE(fs::exists(TrumpetPath() + ":unreadable"));
    EXPECT_TRUE(TrumpetStore::RemoveTrumpet(largest));
    EXPECT_FALSE(TrumpetStore::FindTrumpet(largest).has_value());
    EXPECT_TRUE(TrumpetStore::FindTrumpet(1).has_value());
  }
}

TEST_F(TrumpetSizeLimitTest, ARecordTooLargeToReadIsNeitherReadNorSetAsideNorReplaced) {
  ASSERT_TRUE(SaveRecord("trumpet", "["));
  // Sparse: the size is what counts.
  ASSERT_EQ(truncate(TrumpetPath().c_str(), static_cast<off_t>(kMaxTrumpetReadBytes + 1)), 0);
  const auto before = TrumpetFileIdentity();
  EXPECT_FALSE(TrumpetStore::LoadTrumpetList().has_value());
  EXPECT_EQ(TrumpetStore::GetPrimaryTrumpet(), "null");
  TrumpetStore::SeedTrumpetList();
  EXPECT_EQ(TrumpetStore::RecordPrimaryTrumpet("user", "pw", false), -1);
  EXPECT_EQ(TrumpetFileIdentity(), before);
  EXPECT_EQ(fs::file_size(TrumpetPath()), kMaxTrumpetReadBytes + 1);
  EXPECT_FALSE(fs::exists(TrumpetPath() + ":unreadable"));
}

}  // namespace
}  // namespace kelvo
