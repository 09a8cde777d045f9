// Documents the store did not write: what readers see, and what a writer keeps.
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "src/data/trumpet_store.h"
#include "tests/data/data_test_env.h"
#include "tests/data/trumpet_test_util.h"

namespace kelvo {
namespace {

using testing::TrumpetPath;

// One text planted as the raw record, with the exact answers the store must give for it. The texts
// and ids are compared whole, so a change in member order, spacing or number format in the store
// shows up here.
struct MalformedCase {
  const char* name;
  std::string document;
  // What NextTrumpetId answers: one above the largest id that can be read as an int, but at least
  // 1, and -1 when no int is left. An id of 2.9 counts as 2 and gives 3; -3.7 counts as -3 and
  // still gives 1; 2147483647 gives -1.
  int next_id;
  // Built from the first element with a usable id, so {"id":"7"} is passed over. Members that are
  // absent or of another type come out as "" or false.
  std::string primary;       // GetPrimaryTrumpet
  std::string after_append;  // The record after AppendDefaultTrumpet(next_id); empty: unchanged.
  // True where the text as a whole is no usable list: it does not parse, is not an array, or nests
  // too deeply. An array with odd elements stays in place, and those elements are written back
  // with the new entry.
  bool moved_aside;          // The unreadable record was kept as "trumpet:unreadable".
};

// An append to an unusable record starts a list of one entry, not the five that seeding writes.
const char kNewList[] = R"([{"auto_login":false,"id":1,"nickname":"小号1"}])";
const char kNull[] = "null";

// Rewriting keeps the values of foreign elements but not their spelling: whitespace goes, members
// are sorted by name, 1e300 becomes 1e+300, and each invalid UTF-8 byte becomes U+FFFD, so the two
// bytes FF C0 turn into two replacement characters.
std::vector<MalformedCase> Cases() {
  return {
      {"not json", "hello", 1, kNull, kNewList, true},
      {"truncated", R"([{"id":1,"nickname":"a"})", 1, kNull, kNewList, true},
      {"trailing garbage", "[] x", 1, kNull, kNewList, true},
      {"object", R"({"id":1,"nickname":"a"})", 1, kNull, kNewList, true},
      {"json null", "null", 1, kNull, kNewList, true},
      {"number", "42", 1, kNull, kNewList, true},
      {"deep nesting", std::string(100000, '['), 1, kNull, kNewList, true},
      {"nested 17 deep", "[" + std::string(16, '[') + std::string(16, ']') + "]", 1, kNull,
       kNewList, true},
      {"pretty printed", "[ {\n \"id\" : 1 ,\"nickname\":\"a\" } ]", 2,
       R"({"auto_login":false,"id":1,"password":"","username":""})",
       R"([{"id":1,"nickname":"a"},{"auto_login":false,"id":2,"nickname":"小号1"}])", false},
      {"elements that are not entries", R"([1,"x",null,{"nickname":"小号1"},[]])", 1, kNull,
       R"([1,"x",null,{"nickname":"小号1"},[],{"auto_login":false,"id":1,"nickname":"小号1"}])",
       false},
      {"ids of other types", R"([{"id":"7"},{"id":null},{"id":{}},{"id":2.9,"nickname":"x"}])", 3,
       R"({"auto_login":false,"id":2,"password":"","username":""})",
       R"([{"id":"7"},{"id":null},{"id":{}},{"id":2.9,"nickname":"x"},)"
       R"({"auto_login":false,"id":3,"nickname":"小号1"}])",
       false},
      {"boolean id and members of other types",
       R"([{"id":true,"account":5,"auto_login":"yes","nickname":["a"],"password":7,"x":{"k":1}}])",
       2, R"({"auto_login":false,"id":1,"password":"","username":""})",
       R"([{"account":5,"auto_login":"yes","id":true,"nickname":["a"],"password":7,"x":{"k":1}},)"
       R"({"auto_login":false,"id":2,"nickname":"小号1"}])",
       false},
      {"negative float id", R"([{"id":-3.7}])", 1,
       R"({"auto_login":false,"id":-3,"password":"","username":""})",
       R"([{"id":-3.7},{"auto_login":false,"id":1,"nickname":"小号1"}])", false},
      {"ids out of range", R"([{"id":1e300},{"id":4294967296},{"id":-2147483649}])", 1, kNull,
       R"([{"id":1e+300},{"id":4294967296},{"id":-2147483649},)"
       R"({"auto_login":false,"id":1,"nickname":"小号1"}])",
       false},
      {"no id left", R"([{"id":2147483647}])", -1,
       R"({"auto_login":false,"id":2147483647,"password":"","username":""})", "", false},
      {"invalid utf-8", "[{\"id\":1,\"nickname\":\"a\xFF\xC0z\"}]", 2,
       R"({"auto_login":false,"id":1,"password":"","username":""})",
       "[{\"id\":1,\"nickname\":\"a\xEF\xBF\xBD\xEF\xBF\xBDz\"},"
       R"({"auto_login":false,"id":2,"nickname":"小号1"}])",
       false},
      {"duplicate ids", R"([{"id":1,"nickname":"first"},{"id":1,"nickname":"second"}])", 2,
       R"({"auto_login":false,"id":1,"password":"","username":""})",
       R"([{"id":1,"nickname":"first"},{"id":1,"nickname":"second"},)"
       R"({"auto_login":false,"id":2,"nickname":"小号1"}])",
       false},
  };
}

class TrumpetMalformedTest : public testing::DataFolderTest {};

TEST_F(TrumpetMalformedTest, ReadersTreatWhatTheyCannotReadAsMissingAndWritersKeepTheRest) {
  for (const MalformedCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    // A copy left by the previous case would make the check for moved_aside fail, and would push
    // this case's copy to a numbered name.
    std::filesystem::remove(TrumpetPath() + ":unreadable");
    ASSERT_TRUE(SaveRecord("trumpet", c.document));
    // The readers run before the append, because the append changes the record they are judged on.
    EXPECT_EQ(TrumpetStore::NextTrumpetId(), c.next_id);
    EXPECT_EQ(TrumpetStore::GetPrimaryTrumpet(), c.primary);
    EXPECT_FALSE(TrumpetStore::FindTrumpet(99));
    // An empty after_append means refusal: with no id left, next_id is -1, and appending under -1
    // must return false and leave the document byte for byte.
    EXPECT_EQ(TrumpetStore::AppendDefaultTrumpet(c.next_id), !c.after_append.empty());
    EXPECT_EQ(ReadFile(TrumpetPath()), c.after_append.empty() ? c.document : c.after_append);
    EXPECT_EQ(std::filesystem::exists(TrumpetPath() + ":unreadable"), c.moved_aside);
    if (c.moved_aside) {
      EXPECT_EQ(ReadFile(TrumpetPath() + ":unreadable"), c.document);
    }
  }
}

// Most results are ignored: the point is that each call returns. Later calls work on whatever the
// earlier writers left, not on the planted text.
TEST_F(TrumpetMalformedTest, EveryOperationSurvivesEveryMalformedDocument) {
  for (const MalformedCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(SaveRecord("trumpet", c.document));
    TrumpetStore::LoadTrumpetList();
    TrumpetStore::ListTrumpets();
    TrumpetStore::DefaultTrumpetNickname();
    TrumpetStore::FindTrumpet(1);
    TrumpetStore::SwapTrumpets(1, 2);
    TrumpetStore::RemoveTrumpet(3);
    TrumpetStore::SeedTrumpetList();
    const int id = TrumpetStore::RecordPrimaryTrumpet("user", "pw", true);
    // With -1 nothing was recorded, so there may be no entry to find, and the optional must not be
    // dereferenced.
    if (id != -1) {
      EXPECT_EQ(TrumpetStore::FindTrumpet(id)->account, "user");
    }
    TrumpetStore::SaveTrumpetEdit(1, u"n", u"a", u"p", false);
  }
}

TEST_F(TrumpetMalformedTest, AFolderInPlaceOfTheRecordIsMovedAsideByAWriter) {
  // The inner folder shows later that the directory was moved with its contents, not emptied or
  // recreated.
  ASSERT_TRUE(EnsureDirectory(TrumpetPath() + "/inner"));
  EXPECT_EQ(TrumpetStore::GetPrimaryTrumpet(), "null");
  EXPECT_EQ(TrumpetStore::RecordPrimaryTrumpet("a", "b", false), 1);
  EXPECT_TRUE(std::filesystem::is_directory(TrumpetPath() + ":unreadable/inner"));
  EXPECT_EQ(TrumpetStore::FindTrumpet(1)->account, "a");
}

TEST_F(TrumpetMalformedTest, EachUnreadableDocumentIsKeptUnderANameOfItsOwn) {
  const std::string documents[] = {"first garbage", "{\"second\":1}", "third"};
  for (const std::string& document : documents) {
    ASSERT_TRUE(SaveRecord("trumpet", document));
    TrumpetStore::SeedTrumpetList();
    // Five entries mean that seeding took the garbage for a missing list; the second text is valid
    // JSON but an object, and counts the same.
    EXPECT_EQ(TrumpetStore::ListTrumpets().size(), 5U);
  }
  EXPECT_EQ(ReadFile(TrumpetPath() + ":unreadable"), documents[0]);
  EXPECT_EQ(ReadFile(TrumpetPath() + ":unreadable.2"), documents[1]);
  EXPECT_EQ(ReadFile(TrumpetPath() + ":unreadable.3"), documents[2]);
}

// The old record stays until the new list is in place: when the new list cannot be written (here
// the file size limit stops the write), what was there is still there, and nothing is kept aside.
TEST_F(TrumpetMalformedTest, AFailedWriteLeavesTheUnreadableRecordInPlace) {
  const struct {
    const char* name;
    // Returns void because ASSERT_TRUE needs that; a failed assertion leaves only the lambda, not
    // the test.
    std::function<void()> plant;
    std::function<bool()> still_there;
  } cases[] = {
      {"garbage", [] { ASSERT_TRUE(SaveRecord("trumpet", "garbage")); },
       [] { return ReadFile(TrumpetPath()) == "garbage"; }},
      {"folder", [] { ASSERT_TRUE(EnsureDirectory(TrumpetPath() + "/inner")); },
       [] { return std::filesystem::is_directory(TrumpetPath() + "/inner"); }},
  };
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Writing past the size limit raises SIGXFSZ, which by default kills the process. Ignored, it
  // lets the write fail with an error that the store can report.
  const auto saved_signal = signal(SIGXFSZ, SIG_IGN);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(TrumpetPath());
    c.plant();
    // Only the soft limit is lowered. The hard limit keeps its value, as an unprivileged process
    // could not raise it again.
    struct rlimit small = saved;
    small.rlim_cur = 16;  // Less than any new list.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int id = TrumpetStore::RecordPrimaryTrumpet("user", "pw", false);
    // The limit covers the whole process, so it is lifted before any check might write its own
    // output to a file.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    EXPECT_EQ(id, -1);
    EXPECT_TRUE(c.still_there());
    EXPECT_FALSE(std::filesystem::exists(TrumpetPath() + ":unreadable"));
    // Once writes work again, the store moves it aside and goes on.
    EXPECT_EQ(TrumpetStore::RecordPrimaryTrumpet("user", "pw", false), 1);
    EXPECT_TRUE(std::filesystem::exists(TrumpetPath() + ":unreadable"));
    // The next case again expects no copy to exist after its failed write.
    std::filesystem::remove_all(TrumpetPath() + ":unreadable");
  }
  signal(SIGXFSZ, saved_signal);
}

TEST_F(TrumpetMalformedTest, APipeInPlaceOfTheRecordIsNeverWaitedOnAndIsKeptAside) {
  // mkfifo does not create parent folders, and no record has been saved yet to create them.
  ASSERT_TRUE(EnsureDirectory(GetDataDirectory() + "/recordData"));
  ASSERT_EQ(mkfifo(TrumpetPath().c_str(), 0600), 0);
  // Opening a pipe for reading normally blocks until a writer opens it, so a plain read here could
  // hang the test.
  EXPECT_EQ(testing::ReadWithoutWaitingOnPipe(TrumpetPath(), [] { return LoadRecord("trumpet"); }),
            "");
  EXPECT_EQ(testing::ReadWithoutWaitingOnPipe(TrumpetPath(),
                                              [] { return TrumpetStore::GetPrimaryTrumpet(); }),
            "null");
  EXPECT_EQ(testing::ReadWithoutWaitingOnPipe(
                TrumpetPath(), [] { return TrumpetStore::RecordPrimaryTrumpet("a", "b", false); }),
            1);
  EXPECT_EQ(TrumpetStore::FindTrumpet(1)->account, "a");
  struct stat st {};
  // lstat inspects the pipe without opening it.
  ASSERT_EQ(lstat((TrumpetPath() + ":unreadable").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A record that is there but cannot be read says nothing about the list in it: no reader makes
// anything of it, and no writer replaces it or moves it aside.
TEST_F(TrumpetMalformedTest, ARecordThatCannotBeReadFailsEveryWriterAndWritesNothing) {
  // A healthy list on which the operations below could succeed, so a refusal comes from the failed
  // read and not from an unknown id.
  const std::string list = R"([{"account":"keep","id":1,"nickname":"n"}])";
  const struct {
    const char* name;
    mode_t mode;
    // Descriptors left to readers and to writers (which hold the lock file open while they read);
    // -1 for no limit.
    int reader_descriptors;
    int writer_descriptors;
  } cases[] = {
      {"no permission", 0, -1, -1},
      {"no descriptor left for the read", 0600, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(SaveRecord("trumpet", list));
    ASSERT_EQ(chmod(TrumpetPath().c_str(), c.mode), 0);
    const auto identity = testing::TrumpetFileIdentity();
    std::vector<std::pair<const char*, bool>> wrote;
    {
      // Root ignores permission bits, so mode 0 alone would not stop a privileged run from reading
      // the record.
      const testing::ScopedNoPermissionOverride as_a_user;
      {
        const testing::ScopedDescriptorLimit limit(c.reader_descriptors);
        // The three outcomes differ: 2 if the list were read, 1 if it were taken as missing, -1
        // when it cannot be read.
        EXPECT_EQ(TrumpetStore::NextTrumpetId(), -1);
        EXPECT_FALSE(TrumpetStore::FindTrumpet(1));
        EXPECT_EQ(TrumpetStore::GetPrimaryTrumpet(), "null");
      }
      const testing::ScopedDescriptorLimit limit(c.writer_descriptors);
      wrote = {
          {"append", TrumpetStore::AppendDefaultTrumpet(2)},
          {"append new", TrumpetStore::AppendNewDefaultTrumpet() != -1},
          {"edit", TrumpetStore::SaveTrumpetEdit(1, u"n", u"a", u"p", false) != -1},
          {"record", TrumpetStore::RecordPrimaryTrumpet("other", "pw", false) != -1},
          {"remove", TrumpetStore::RemoveTrumpet(1)},
          {"swap", TrumpetStore::SwapTrumpets(1, 1)},
      };
      // Seeding returns nothing, so only the file comparisons below can show that it wrote
      // nothing.
      TrumpetStore::SeedTrumpetList();
    }
    ASSERT_EQ(chmod(TrumpetPath().c_str(), 0600), 0);
    for (const auto& [operation, answer] : wrote) {
      EXPECT_FALSE(answer) << operation;
    }
    // Comparing the text alone would miss a rewrite with the same bytes.
    EXPECT_EQ(testing::TrumpetFileIdentity(), identity);
    EXPECT_EQ(ReadFile(TrumpetPath()), list);
    EXPECT_FALSE(std::filesystem::exists(TrumpetPath() + ":unreadable"));
  }
}

}  // namespace
}  // namespace kelvo
