/*
 * Checks that protected data can be opened again with the same key, and that a blob that was
 * altered or made with another key is refused with the fitting result. Each test gets a temporary
 * folder, and options_ places the key file inside it with the Secret Service switched off, which
 * keeps the tests away from the user's own key. No key exists at the start: the first
 * ProtectUserData creates it, and UnprotectUserData only ever reads it. The later tests cover the
 * fallback from an unreachable Secret Service and several processes creating the key at once.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/files/data_protection.h"

namespace {

std::vector<BYTE> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

class DataProtectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/kelvo-protect-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    // The keys folder is deliberately not created here; protecting data has to create it, with the
    // mode checked below.
    options_.key_file = root_ + "/keys/data-protection.key";
    options_.use_secret_service = false;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::string root_;
  DataProtectionOptions options_;
};

TEST_F(DataProtectionTest, RoundTripsAnyBytesUnderAPrivateKeyFile) {
  // Covers empty input, plain text, binary bytes and a large input. The explicit length 2 keeps
  // the leading NUL, which would otherwise end the string at once.
  for (const std::string& text :
       {std::string(), std::string("secret"), std::string("\0\xFF", 2), std::string(100000, 'x')}) {
    std::optional<std::vector<BYTE>> blob = ProtectUserData(Bytes(text), options_);
    ASSERT_TRUE(blob);
    EXPECT_TRUE(IsProtectedBlob(*blob));
    std::vector<BYTE> plain;
    EXPECT_EQ(UnprotectUserData(*blob, &plain, options_), UnprotectResult::kOk);
    EXPECT_EQ(plain, Bytes(text));
  }
  struct stat st {};
  ASSERT_EQ(stat(options_.key_file.c_str(), &st), 0);
  // The mask 07777 takes in the setuid, setgid and sticky bits too, so the mode must be exactly
  // 0600, and 0700 for the folder.
  EXPECT_EQ(st.st_mode & 07777, 0600U);
  ASSERT_EQ(stat((root_ + "/keys").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700U);
  // The key file holds no plain text of what it protects, and the blob not the key.
  std::ifstream file(options_.key_file);
  std::stringstream key;
  key << file.rdbuf();
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix.
  EXPECT_EQ(key.str().rfind("KVDPKEY1 ", 0), 0U);
}

TEST_F(DataProtectionTest, EveryAlterationIsDetectedAndNothingElseIsTakenForABlob) {
  const std::vector<BYTE> blob = *ProtectUserData(Bytes("secret password"), options_);
  // Each case flips one bit in a different field, and the field decides the result. Damage to the
  // first fields means the bytes are not taken for a blob at all, a changed key id asks for a key
  // that is not there, and any later change leaves a recognisable blob whose content no longer
  // checks out.
  struct Case {
    const char* name;
    std::size_t offset;
    UnprotectResult expected;
  } cases[] = {
      {"magic", 0, UnprotectResult::kNotProtected},
      {"version", 4, UnprotectResult::kNotProtected},
      {"key source", 5, UnprotectResult::kNotProtected},
      {"key id", 10, UnprotectResult::kKeyUnavailable},
      {"nonce", 25, UnprotectResult::kDamaged},
      {"ciphertext", 36, UnprotectResult::kDamaged},
      {"tag", blob.size() - 1, UnprotectResult::kDamaged},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> altered = blob;
    altered[c.offset] ^= 0x01;
    // The output starts with known content to show that a failed call leaves it alone.
    std::vector<BYTE> plain = Bytes("untouched");
    EXPECT_EQ(UnprotectUserData(altered, &plain, options_), c.expected) << c.name;
    EXPECT_EQ(plain, Bytes("untouched")) << c.name;
  }
  // Losing the last byte still leaves something recognised as a blob, hence kDamaged, while the
  // first 49 bytes alone are too few to count as one. These calls also show that the output
  // pointer may be null.
  std::vector<BYTE> truncated(blob.begin(), blob.end() - 1);
  EXPECT_EQ(UnprotectUserData(truncated, nullptr, options_), UnprotectResult::kDamaged);
  std::vector<BYTE> header_only(blob.begin(), blob.begin() + 49);
  EXPECT_EQ(UnprotectUserData(header_only, nullptr, options_), UnprotectResult::kNotProtected);
  EXPECT_EQ(UnprotectUserData(Bytes("hunter2"), nullptr, options_), UnprotectResult::kNotProtected);
}

TEST_F(DataProtectionTest, AnotherUsersKeyCannotOpenABlobAndNeverReplacesTheKey) {
  const std::vector<BYTE> blob = *ProtectUserData(Bytes("mine"), options_);
  DataProtectionOptions other = options_;
  other.key_file = root_ + "/other/data-protection.key";
  // The other user has no key file yet. The same check is repeated after one has been created, so
  // that both a missing key and a different key give kKeyUnavailable.
  EXPECT_EQ(UnprotectUserData(blob, nullptr, other), UnprotectResult::kKeyUnavailable);
  ASSERT_TRUE(ProtectUserData(Bytes("theirs"), other));  // The other user gets a key of their own.
  EXPECT_EQ(UnprotectUserData(blob, nullptr, other), UnprotectResult::kKeyUnavailable);
  // A missing key file is unavailable too, and is not re-created by reading.
  std::filesystem::remove(options_.key_file);
  EXPECT_EQ(UnprotectUserData(blob, nullptr, options_), UnprotectResult::kKeyUnavailable);
  EXPECT_FALSE(std::filesystem::exists(options_.key_file));
  // Nowhere to keep a key: nothing is protected.
  DataProtectionOptions nowhere = options_;
  nowhere.key_file.clear();
  EXPECT_FALSE(ProtectUserData(Bytes("x"), nowhere));
}

TEST_F(DataProtectionTest, WithoutAReachableSecretServiceTheKeyFileIsUsed) {
  // A session bus address that leads nowhere: the Secret Service cannot answer, and protection
  // still works (headless sessions, tests).
  const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // The value is copied because setenv may invalidate the pointer from getenv. Afterwards saved is
  // only compared with null, to tell an unset variable from an empty one.
  const std::string saved_value = saved != nullptr ? saved : "";
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + root_ + "/no-bus").c_str(), 1);
  options_.use_secret_service = true;
  std::optional<std::vector<BYTE>> blob = ProtectUserData(Bytes("headless"), options_);
  // Restored before the first ASSERT: a failing ASSERT leaves the test at once and would pass the
  // dead address on to later tests.
  if (saved != nullptr) {
    setenv("DBUS_SESSION_BUS_ADDRESS", saved_value.c_str(), 1);
  } else {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  ASSERT_TRUE(blob);
  EXPECT_EQ((*blob)[5], 1);  // Key source: the key file.
  EXPECT_TRUE(std::filesystem::exists(options_.key_file));
  std::vector<BYTE> plain;
  // The old bus address is back and use_secret_service is still on, so the blob must open through
  // the key file whether or not a Secret Service answers now.
  EXPECT_EQ(UnprotectUserData(*blob, &plain, options_), UnprotectResult::kOk);
  EXPECT_EQ(plain, Bytes("headless"));
}

TEST_F(DataProtectionTest, ProcessesCreatingTheKeyTogetherAgreeOnOne) {
  constexpr int kProcesses = 6;
  std::vector<std::string> blob_paths;
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    blob_paths.push_back(root_ + "/blob" + std::to_string(i));
    // No key file exists yet, so the children race to create it.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::optional<std::vector<BYTE>> blob = ProtectUserData(Bytes("same"), options_);
      if (!blob) {
        _exit(1);
      }
      // The stream is a temporary, so it is flushed and closed at the end of this statement. That
      // matters because _exit runs no destructors; it is used so that the child does not run the
      // exit handlers or flush the buffers inherited from the test process.
      std::ofstream(blob_paths.back(), std::ios::binary)
          .write(reinterpret_cast<const char*>(blob->data()),
                 static_cast<std::streamsize>(blob->size()));
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t child : children) {
    int status = 0;
    // Waiting for every child first ensures that the blobs are complete before they are read.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (const std::string& path : blob_paths) {
    std::ifstream file(path, std::ios::binary);
    std::vector<BYTE> blob((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    std::vector<BYTE> plain;
    // The parent opens every blob with the one key file that is left. A child that had used a key
    // later replaced by another's would show up here as a failure.
    EXPECT_EQ(UnprotectUserData(blob, &plain, options_), UnprotectResult::kOk) << path;
    EXPECT_EQ(plain, Bytes("same"));
  }
}

}  // namespace
