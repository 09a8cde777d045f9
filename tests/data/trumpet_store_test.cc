#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/data/trumpet_store.h"
#include "tests/data/data_test_env.h"
#include "tests/data/trumpet_test_util.h"

namespace kelvo {
namespace {

using testing::TrumpetFileIdentity;
using testing::TrumpetPath;

class TrumpetStoreTest : public testing::DataFolderTest {
 protected:
  // Goes around the store, so the text lands as given, even if it is no list. A failed assertion
  // leaves just this helper, and the calling test goes on, marked as failed.
  void WriteDocument(const std::string& text) { ASSERT_TRUE(SaveRecord("trumpet", text)); }
  // Reads the file without parsing it, so that spacing, member order and escaping can be compared
  // too.
  std::string Document() { return ReadFile(TrumpetPath()); }
  // Ids come in list order, not sorted. Position matters because the first entry is the primary
  // one.
  std::vector<int> Ids() {
    std::vector<int> ids;
    for (const TrumpetAccount& account : TrumpetStore::ListTrumpets()) {
      ids.push_back(account.id);
    }
    return ids;
  }
};

TEST_F(TrumpetStoreTest, WithoutAListReadersAnswerTheirDefaultsAndRemoveOrSwapWriteNothing) {
  EXPECT_FALSE(TrumpetStore::LoadTrumpetList());
  EXPECT_EQ(TrumpetStore::NextTrumpetId(), 1);
  EXPECT_EQ(TrumpetStore::DefaultTrumpetNickname(), "小号1");
  EXPECT_FALSE(TrumpetStore::FindTrumpet(1));
  EXPECT_EQ(TrumpetStore::GetPrimaryTrumpet(), "null");
  EXPECT_FALSE(TrumpetStore::RemoveTrumpet(1));
  EXPECT_FALSE(TrumpetStore::SwapTrumpets(1, 2));
  // Checked before the first WriteDocument, which creates the file itself.
  EXPECT_FALSE(std::filesystem::exists(TrumpetPath()));
  WriteDocument("");  // An empty record is no list either.
  EXPECT_FALSE(TrumpetStore::LoadTrumpetList());
  EXPECT_EQ(TrumpetStore::GetPrimaryTrumpet(), "null");
  WriteDocument("[]");
  EXPECT_EQ(TrumpetStore::GetPrimaryTrumpet(), "null");
  EXPECT_EQ(TrumpetStore::NextTrumpetId(), 1);
}

// An id chosen before a login was recorded is taken by the time it is used: appending under it is
// refused, so two accounts never share an id (nor a cache folder). AppendNewDefaultTrumpet chooses
// the id and appends under one lock.
TEST_F(TrumpetStoreTest, AnIdTakenSinceItWasChosenIsRefused) {
  const int chosen = TrumpetStore::NextTrumpetId();
  ASSERT_EQ(chosen, 1);
  ASSERT_EQ(TrumpetStore::RecordPrimaryTrumpet("user", "pw", false), 1);  // Ids 1 to 5.
  const std::string before = Document();
  // A duplicate id is refused even though the caller got it from NextTrumpetId, because the login
  // in between has filled ids 1 to 5.
  EXPECT_FALSE(TrumpetStore::AppendDefaultTrumpet(chosen));
  EXPECT_EQ(Document(), before);
  EXPECT_EQ(TrumpetStore::AppendNewDefaultTrumpet(), 6);
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(TrumpetStore::FindTrumpet(6)->nickname, "小号6");
  // No new id can be made: nothing is appended.
  WriteDocument(R"([{"id":2147483647}])");
  // The largest id is already the largest int, so adding one to it has no valid result.
  EXPECT_EQ(TrumpetStore::AppendNewDefaultTrumpet(), -1);
  EXPECT_EQ(Document(), R"([{"id":2147483647}])");
}

TEST_F(TrumpetStoreTest, SeedingWritesFiveDefaultEntriesOnceInTheExactFormat) {
  TrumpetStore::SeedTrumpetList();
  const std::string seeded = Document();
  // Default entries have no account or password member at all. Readers give empty strings for
  // them.
  EXPECT_EQ(seeded, R"([{"auto_login":false,"id":1,"nickname":"小号1"},)"
                    R"({"auto_login":false,"id":2,"nickname":"小号2"},)"
                    R"({"auto_login":false,"id":3,"nickname":"小号3"},)"
                    R"({"auto_login":false,"id":4,"nickname":"小号4"},)"
                    R"({"auto_login":false,"id":5,"nickname":"小号5"}])");
  TrumpetStore::SeedTrumpetList();  // A list exists: nothing happens.
  EXPECT_EQ(Document(), seeded);
  // An empty array is a list too.
  WriteDocument("[]");
  TrumpetStore::SeedTrumpetList();
  // Seeding depends on whether a list exists, not on how many entries it has, so a list that was
  // emptied stays empty.
  EXPECT_EQ(Document(), "[]");
}

// The seed that writes on a thread of its own: the same five entries, and every change made while
// the write is on its way waits for it and comes after it (none is written over by the seed).
TEST_F(TrumpetStoreTest, ASeedWrittenOffTheCallersThreadComesBeforeEveryLaterChange) {
  const struct {
    const char* name;
    std::function<void()> change;
    std::vector<int> ids;
    const char* first_account;  // of entry 1 afterwards
  } cases[] = {
      {"append",
       [] { EXPECT_EQ(TrumpetStore::AppendNewDefaultTrumpet(), 6); },
       {1, 2, 3, 4, 5, 6},
       ""},
      {"remove", [] { EXPECT_TRUE(TrumpetStore::RemoveTrumpet(3)); }, {1, 2, 4, 5}, ""},
      {"record",
       [] { EXPECT_EQ(TrumpetStore::RecordPrimaryTrumpet("a", "p", false), 1); },
       {1, 2, 3, 4, 5},
       "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(TrumpetPath());
    std::atomic<int> landed{0};
    {
      TrumpetSeed seed([&] { ++landed; });
      ASSERT_TRUE(seed.started());
      EXPECT_EQ(seed.ids(), (std::vector<int>{1, 2, 3, 4, 5}));
      c.change();
      EXPECT_TRUE(seed.Wait());
    }
    EXPECT_EQ(landed, 1);
    EXPECT_EQ(Ids(), c.ids);
    const std::optional<TrumpetAccount> first = TrumpetStore::FindTrumpet(1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->account, c.first_account);
  }
  // With the list that the seed left, another seed has nothing to write and never reports.
  const std::string seeded = Document();
  std::atomic<int> landed{0};
  {
    TrumpetSeed seed([&] { ++landed; });
    EXPECT_FALSE(seed.started());
    EXPECT_TRUE(seed.ids().empty());
    EXPECT_FALSE(seed.Wait());
  }
  EXPECT_EQ(landed, 0);
  EXPECT_EQ(Document(), seeded);
}

TEST_F(TrumpetStoreTest, DefaultNicknameIsTheSmallestFreeNumber) {
  struct Case {
    const char* document;
    const char* nickname;
  } cases[] = {
      {R"([{"id":1,"nickname":"小号1"},{"id":3,"nickname":"小号3"}])", "小号2"},
      {R"([{"id":1,"nickname":"小号2"},{"id":2,"nickname":"小号1"}])", "小号3"},
      {R"([{"id":1,"nickname":"小号 1"},{"id":2,"nickname":"小号01"}])",
       "小号1"},  // Exact text only.
      {R"([{"id":1}])", "小号1"},
  };
  for (const Case& c : cases) {
    WriteDocument(c.document);
    EXPECT_EQ(TrumpetStore::DefaultTrumpetNickname(), c.nickname) << c.document;
  }
}

TEST_F(TrumpetStoreTest, RemovingTheLargestIdMakesItTheNextIdAgain) {
  TrumpetStore::SeedTrumpetList();
  EXPECT_TRUE(TrumpetStore::RemoveTrumpet(5));
  // The next id is the largest one plus one, here 4 + 1.
  EXPECT_EQ(TrumpetStore::NextTrumpetId(), 5);
  EXPECT_FALSE(TrumpetStore::RemoveTrumpet(5));
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_TRUE(TrumpetStore::RemoveTrumpet(2));
  EXPECT_EQ(TrumpetStore::NextTrumpetId(), 5);  // Ids below the largest are not reused.
  EXPECT_TRUE(TrumpetStore::AppendDefaultTrumpet(TrumpetStore::NextTrumpetId()));
  // Id and nickname are chosen separately. Ids 1, 3 and 4 remain, so the new id is 5, but the
  // removed entry freed the nickname "小号2".
  EXPECT_EQ(TrumpetStore::ListTrumpets().back().nickname, "小号2");
  // NextTrumpetId answers -1 when it has no id to give, and passing that straight on is refused.
  EXPECT_FALSE(TrumpetStore::AppendDefaultTrumpet(-1));
}

TEST_F(TrumpetStoreTest, AFirstLoginCreatesThePrimaryEntryAndFourDefaults) {
  EXPECT_EQ(TrumpetStore::RecordPrimaryTrumpet("Alice", "pw", true), 1);
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4, 5}));
  std::vector<TrumpetAccount> list = TrumpetStore::ListTrumpets();
  EXPECT_EQ(list[0].nickname, "小号1");
  EXPECT_EQ(list[0].account, "Alice");
  EXPECT_TRUE(list[0].auto_login);
  EXPECT_EQ(list[4].nickname, "小号5");
  EXPECT_EQ(list[4].account, "");
  // This JSON is built for the caller and is not the stored entry: "account" becomes "username",
  // the password is plain, and the nickname is left out.
  EXPECT_EQ(TrumpetStore::GetPrimaryTrumpet(),
            R"({"auto_login":true,"id":1,"password":"pw","username":"Alice"})");
}

TEST_F(TrumpetStoreTest, RecordingAKnownAccountMatchesItInAnyLetterCase) {
  ASSERT_EQ(TrumpetStore::RecordPrimaryTrumpet("Alice", "pw", false), 1);
  const std::string before = Document();
  const auto identity = TrumpetFileIdentity();

  // Same account, password and flag: nothing is written.
  EXPECT_EQ(TrumpetStore::RecordPrimaryTrumpet("aLICE", "pw", false), 1);
  // Equal text would not rule out a rewrite, so the file's identity is compared as well.
  EXPECT_EQ(TrumpetFileIdentity(), identity);
  EXPECT_EQ(Document(), before);

  // A password differing in letter case is a new password; the account keeps its spelling.
  EXPECT_EQ(TrumpetStore::RecordPrimaryTrumpet("ALICE", "PW", false), 1);
  std::optional<TrumpetAccount> alice = TrumpetStore::FindTrumpet(1);
  ASSERT_TRUE(alice);
  EXPECT_EQ(alice->account, "Alice");
  EXPECT_EQ(alice->password, "PW");
  EXPECT_EQ(TrumpetStore::RecordPrimaryTrumpet("alice", "PW", true), 1);
  EXPECT_TRUE(TrumpetStore::FindTrumpet(1)->auto_login);
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4, 5}));
  // Only ASCII letters fold: a different non-ASCII spelling is another account.
  EXPECT_EQ(TrumpetStore::RecordPrimaryTrumpet("ÄLICE", "pw", false), 2);
}

TEST_F(TrumpetStoreTest, RecordingFillsTheFirstEmptyEntryThenAppends) {
  TrumpetStore::SeedTrumpetList();
  ASSERT_TRUE(TrumpetStore::SwapTrumpets(1, 3));  // Order 3 2 1 4 5.
  // Empty entries are filled by position, not by id, so after the swap the first login gets id 3
  // and the second id 2. The next three take 1, 4 and 5, which leaves no empty entry for "f".
  EXPECT_EQ(TrumpetStore::RecordPrimaryTrumpet("a", "1", false), 3);
  EXPECT_EQ(TrumpetStore::RecordPrimaryTrumpet("b", "2", false), 2);
  for (const char* account : {"c", "d", "e"}) {
    TrumpetStore::RecordPrimaryTrumpet(account, "x", false);
  }
  EXPECT_EQ(TrumpetStore::RecordPrimaryTrumpet("f", "6", true), 6);
  const std::vector<TrumpetAccount> list = TrumpetStore::ListTrumpets();
  ASSERT_EQ(list.size(), 6U);
  EXPECT_EQ(list[5].nickname, "小号6");
  EXPECT_EQ(list[5].account, "f");
}

TEST_F(TrumpetStoreTest, SwappingChangesWhichEntryIsPrimary) {
  TrumpetStore::SeedTrumpetList();
  EXPECT_EQ(TrumpetStore::GetPrimaryTrumpet(),
            R"({"auto_login":false,"id":1,"password":"","username":""})");
  EXPECT_TRUE(TrumpetStore::SwapTrumpets(4, 1));
  EXPECT_EQ(Ids(), (std::vector<int>{4, 2, 3, 1, 5}));
  EXPECT_EQ(TrumpetStore::GetPrimaryTrumpet(),
            R"({"auto_login":false,"id":4,"password":"","username":""})");
  const auto identity = TrumpetFileIdentity();
  // Both ids must exist. With 99 unknown, the call fails and the file is not touched.
  EXPECT_FALSE(TrumpetStore::SwapTrumpets(4, 99));
  EXPECT_EQ(TrumpetFileIdentity(), identity);
  // Swapping an entry with itself counts as success and leaves the order as it was.
  EXPECT_TRUE(TrumpetStore::SwapTrumpets(2, 2));
  EXPECT_EQ(Ids(), (std::vector<int>{4, 2, 3, 1, 5}));
}

TEST_F(TrumpetStoreTest, EditingUpdatesAnEntryOrAddsOneWithMembersInByteOrder) {
  TrumpetStore::SeedTrumpetList();
  EXPECT_EQ(TrumpetStore::SaveTrumpetEdit(2, u"主号", u"bob", u"secret", true), 2);
  // No entry has id 42, so a new one is added under the next free id, 6. The caller has to go on
  // with the returned id, not the one it passed.
  EXPECT_EQ(TrumpetStore::SaveTrumpetEdit(42, u"新", u"carol", u"pw", false), 6);
  std::optional<TrumpetAccount> bob = TrumpetStore::FindTrumpet(2);
  ASSERT_TRUE(bob);
  EXPECT_EQ(bob->nickname, "主号");
  EXPECT_EQ(bob->account, "bob");
  EXPECT_EQ(bob->password, "secret");
  EXPECT_TRUE(bob->auto_login);
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4, 5, 6}));

  // Index 1 is a position in the array. It holds entry 2 because nothing has been reordered since
  // seeding.
  const nlohmann::json list = *TrumpetStore::LoadTrumpetList();
  std::vector<std::string> members;
  for (const auto& item : list[1].items()) {
    members.push_back(item.key());
  }
  EXPECT_EQ(members,
            (std::vector<std::string>{"account", "auto_login", "id", "nickname", "password"}));
  const std::string text = Document();
  EXPECT_EQ(text.find("secret"), std::string::npos);
  EXPECT_NE(text.find(R"("nickname":"主号")"), std::string::npos);  // UTF-8, not escaped.
  // None of the values contains a space, so a space in the text could come only from formatting.
  EXPECT_EQ(text.find(' '), std::string::npos);
}

TEST_F(TrumpetStoreTest, PlainPasswordsOfOlderDocumentsAreReadAndProtectedWhenNextStored) {
  const std::string old_document =
      R"([{"account":"a","auto_login":false,"id":1,"nickname":"n1","password":"plain1"},)"
      R"({"account":"b","auto_login":true,"id":2,"nickname":"n2","password":"abcd"}])";
  WriteDocument(old_document);
  EXPECT_EQ(TrumpetStore::FindTrumpet(1)->password, "plain1");
  // "abcd" decodes to three bytes, so being valid Base64 is not enough for a value to be treated
  // as protected.
  EXPECT_EQ(TrumpetStore::FindTrumpet(2)->password,
            "abcd");  // Valid Base64, but not a blob of ours.
  EXPECT_EQ(TrumpetStore::GetPrimaryTrumpet(),
            R"({"auto_login":false,"id":1,"password":"plain1","username":"a"})");
  EXPECT_EQ(Document(), old_document);  // Reading changes nothing.

  // The password is the same as before, yet saving the entry replaces its plain text with the
  // protected form. Entry 2 is not edited and keeps "abcd" in the file.
  EXPECT_EQ(TrumpetStore::SaveTrumpetEdit(1, u"n1", u"a", u"plain1", false), 1);
  const std::string text = Document();
  EXPECT_EQ(text.find("plain1"), std::string::npos);
  EXPECT_NE(text.find(R"("password":"abcd")"), std::string::npos);  // The other entry is untouched.
  EXPECT_EQ(TrumpetStore::FindTrumpet(1)->password, "plain1");
}

// The account's own sound switch is kept in its entry: set and cleared without touching the other
// members or entries, read as off when absent or of another type, and refused for an unknown id.
TEST_F(TrumpetStoreTest, AnAccountsMuteIsKeptInItsEntryAndNothingElseChanges) {
  struct Case {
    const char* document;
    int id;
    bool muted;
    bool stored;
    const char* after;
  };
  const Case cases[] = {
      {R"([{"id":1,"nickname":"a"},{"id":2,"x":[1]}])", 2, true, true,
       R"([{"id":1,"nickname":"a"},{"id":2,"muted":true,"x":[1]}])"},
      {R"([{"id":1,"muted":true,"nickname":"a"}])", 1, false, true,
       R"([{"id":1,"muted":false,"nickname":"a"}])"},
      {R"([{"id":1,"muted":"yes"},"junk"])", 1, true, true, R"([{"id":1,"muted":true},"junk"])"},
      {R"([{"id":1}])", 7, true, false, R"([{"id":1}])"},
  };
  for (const Case& c : cases) {
    WriteDocument(c.document);
    EXPECT_EQ(TrumpetStore::SetTrumpetMuted(c.id, c.muted), c.stored) << c.document;
    EXPECT_EQ(Document(), c.after) << c.document;
    if (c.stored) {
      EXPECT_EQ(TrumpetStore::FindTrumpet(c.id)->muted, c.muted) << c.document;
    }
  }
  // Only a boolean true mutes.
  for (const char* document : {R"([{"id":1,"muted":1}])", R"([{"id":1,"muted":"true"}])",
                               R"([{"id":1,"muted":null}])", R"([{"id":1}])"}) {
    WriteDocument(document);
    EXPECT_FALSE(TrumpetStore::ListTrumpets().front().muted) << document;
  }
  WriteDocument(R"([{"id":1,"muted":true}])");
  EXPECT_TRUE(TrumpetStore::ListTrumpets().front().muted);
}

}  // namespace
}  // namespace kelvo
