#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "src/data/trumpet_password.h"
#include "src/data/trumpet_store.h"
#include "tests/data/data_test_env.h"
#include "tests/data/trumpet_test_util.h"

namespace kelvo {
namespace {

using testing::TrumpetPath;

TEST(Base64, EncodesAndDecodesTheStandardPaddedForm) {
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {{"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {std::string("\xFF\xFE\x00", 3), "//4A"},
               {std::string("\0", 1), "AA=="}};
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeBase64(c.bytes), c.text);
    EXPECT_EQ(DecodeBase64(c.text), c.bytes) << c.text;
  }
  for (const char* bad : {"", "Zg=", "Zg", "Z===", "Zg==Zg==", "Zm9v\n", "Zm-v", "Zm9v ", "=Zm9",
                          "hunter2", "密码密码"}) {
    EXPECT_FALSE(DecodeBase64(bad)) << bad;
  }
}

class TrumpetPasswordTest : public testing::DataFolderTest {
 protected:
  // The stored form of entry 1's password.
  std::string StoredPassword() {
    return (*TrumpetStore::LoadTrumpetList())[0]["password"].get<std::string>();
  }
  void StorePassword(const std::string& stored) {
    nlohmann::json list = *TrumpetStore::LoadTrumpetList();
    list[0]["password"] = stored;
    ASSERT_TRUE(TrumpetStore::SaveTrumpetList(list));
  }
};

TEST_F(TrumpetPasswordTest, PasswordsAreStoredProtectedAndHandedOutPlain) {
  ASSERT_EQ(TrumpetStore::SaveTrumpetEdit(1, u"n", u"acc", u"pässwörd 密码", true), 1);
  const std::string stored = StoredPassword();
  EXPECT_EQ(ReadFile(TrumpetPath()).find("pässwörd"), std::string::npos);
  EXPECT_TRUE(DecodeBase64(stored));
  EXPECT_EQ(TrumpetStore::FindTrumpet(1)->password, "pässwörd 密码");
  EXPECT_FALSE(TrumpetStore::FindTrumpet(1)->password_unavailable);
  // A fresh nonce each time: the same password never gives the same text.
  ASSERT_EQ(TrumpetStore::SaveTrumpetEdit(1, u"n", u"acc", u"pässwörd 密码", true), 1);
  EXPECT_NE(StoredPassword(), stored);
  // The key lives outside the data folder, private to the user.
  const std::string key_file = root() + "/config/kelvo/data-protection.key";
  EXPECT_EQ(ModeOf(key_file), 0600U);
  EXPECT_EQ(ModeOf(root() + "/config/kelvo"), 0700U);
}

TEST_F(TrumpetPasswordTest, OnlyValuesThatAreNotOurBlobsCountAsPlainPasswords) {
  ASSERT_EQ(TrumpetStore::SaveTrumpetEdit(1, u"n", u"acc", u"secret", false), 1);
  const std::string good = StoredPassword();
  std::string tampered = good;
  tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == 'A' ? 'B' : 'A';
  const std::string not_ours = EncodeBase64("KVDQ and some more bytes, long enough to be a blob");

  struct Case {
    std::string stored;
    std::string password;
    bool unavailable;
  } cases[] = {
      {"hunter2", "hunter2", false},  // Not Base64: an older plain password.
      {"abcd", "abcd", false},        // Base64, but not one of our blobs.
      {not_ours, not_ours, false},
      {"", "", false},
      {tampered, "", true},  // Ours, altered: never handed out as a password.
      {good.substr(0, 40), good.substr(0, 40), false},  // Too short to be ours.
  };
  for (const Case& c : cases) {
    StorePassword(c.stored);
    std::optional<TrumpetAccount> account = TrumpetStore::FindTrumpet(1);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->password, c.password) << c.stored;
    EXPECT_EQ(account->password_unavailable, c.unavailable) << c.stored;
    const nlohmann::json primary = nlohmann::json::parse(TrumpetStore::GetPrimaryTrumpet());
    EXPECT_EQ(primary["password"], c.password) << c.stored;
  }
}

TEST_F(TrumpetPasswordTest, ABlobUnderAnotherUsersKeyIsUnavailableAndKeptUntilReplaced) {
  ASSERT_EQ(TrumpetStore::RecordPrimaryTrumpet("acc", "secret", false), 1);
  const std::string stored = StoredPassword();
  // Another user's key: a key file of its own.
  setenv("XDG_CONFIG_HOME", (root() + "/other-config").c_str(), 1);
  std::optional<TrumpetAccount> account = TrumpetStore::FindTrumpet(1);
  EXPECT_EQ(account->password, "");
  EXPECT_TRUE(account->password_unavailable);
  // Writes of other entries leave the blob as it is.
  ASSERT_EQ(TrumpetStore::SaveTrumpetEdit(2, u"x", u"y", u"z", false), 2);
  EXPECT_EQ(StoredPassword(), stored);
  // Back under the right key it opens again.
  setenv("XDG_CONFIG_HOME", (root() + "/config").c_str(), 1);
  EXPECT_EQ(TrumpetStore::FindTrumpet(1)->password, "secret");

  // A login with the password replaces it explicitly, under the key available now.
  setenv("XDG_CONFIG_HOME", (root() + "/other-config").c_str(), 1);
  EXPECT_EQ(TrumpetStore::RecordPrimaryTrumpet("acc", "secret", false), 1);
  EXPECT_EQ(TrumpetStore::FindTrumpet(1)->password, "secret");
}

TEST_F(TrumpetPasswordTest, APasswordIsNeverStoredInTheClearWhenNoKeyCanBeMade) {
  TrumpetStore::SeedTrumpetList();
  const std::string before = ReadFile(TrumpetPath());
  WriteFile(root() + "/blocker", "x");
  setenv("XDG_CONFIG_HOME", (root() + "/blocker/config").c_str(), 1);
  EXPECT_EQ(TrumpetStore::SaveTrumpetEdit(1, u"n", u"a", u"topsecret", false), -1);
  EXPECT_EQ(TrumpetStore::RecordPrimaryTrumpet("a", "topsecret", false), -1);
  EXPECT_EQ(ReadFile(TrumpetPath()), before);
}

}  // namespace
}  // namespace kelvo
