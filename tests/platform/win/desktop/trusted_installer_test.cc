/*
 * Runs StartTrustedInstaller on a signed shell script in place of a real installer, and checks
 * both its result code and whether the script ran. The fixture makes two unrelated CAs with one
 * signer each, and only the publisher's CA is passed as anchors. A script that runs gives itself
 * away by creating the log file, so the tests look for that file and not for a process.
 */
#include "platform/win/desktop/trusted_installer.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/platform/win/files/test_pki.h"
#include "tests/platform/win/scoped_env.h"
#include "tools/sign_installer/installer_signer.h"

namespace {

using kelvo::test::Identity;
namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Waits up to five seconds for a file to appear.
bool Appears(const fs::path& path) {
  for (int i = 0; i < 500; ++i) {
    if (fs::exists(path))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A script installer, as downloaded (no execute permission), that writes its arguments into a
// log; signed by the publisher, by a stranger, or not at all.
class TrustedInstallerTest : public ::testing::Test {
 protected:
  kelvo::test::TempFolder folder_;
  Identity publisher_ca_{"Publisher CA", nullptr, {.is_ca = true, .not_after_days = 3650}};
  Identity publisher_{"Publisher installers", &publisher_ca_, {}};
  Identity stranger_ca_{"Some other CA", nullptr, {.is_ca = true, .not_after_days = 3650}};
  Identity stranger_{"Someone else", &stranger_ca_, {}};
  // Members are initialised in the order they are declared. Path needs folder_ and WriteCert needs
  // publisher_ca_, so both must stay above this line.
  std::string anchors_ = ReadFile(publisher_ca_.WriteCert(Path("anchors.pem")));
  fs::path log_ = folder_.path() / "installed";

  std::string Path(const std::string& name) const { return (folder_.path() / name).string(); }

  // The installer signed by `who` into <name>, mode 0600 as a download leaves it.
  std::string Installer(const Identity* who, const std::string& name) {
    const std::string script = Path(name + ".script");
    // The arguments go to a .tmp file that is then renamed, so log_ is complete as soon as it
    // exists. Without the rename, Appears could return while the script is still writing.
    WriteFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                          log_.string() + ".tmp'\nmv '" + log_.string() + ".tmp' '" +
                          log_.string() + "'\nexit 0\n");
    const std::string out = Path(name);
    if (who == nullptr) {
      fs::copy_file(script, out);
    } else {
      kelvo::tools::SigningIdentity identity;
      identity.certificate = who->WriteCert(Path(name + ".pem"));
      identity.private_key = who->WriteKey(Path(name + ".key"));
      std::string error;
      EXPECT_TRUE(kelvo::tools::SignInstaller(script, out, identity, &error)) << error;
    }
    chmod(out.c_str(), 0600);
    return out;
  }
};

TEST_F(TrustedInstallerTest, ATrustedInstallerStartsWithItsParametersAndStaysWhereItIs) {
  const std::string installer = Installer(&publisher_, "setup.exe");
  const std::string before = ReadFile(installer);
  ASSERT_EQ(
      kelvo::win::StartTrustedInstaller(installer, "/S /U \"C:\\Program Files\\x\"", anchors_), 0);
  ASSERT_TRUE(Appears(log_));
  // The quoted parameter arrives as one argument: its quotes are gone, its space and backslashes
  // are kept.
  EXPECT_EQ(ReadFile(log_), "/S\n/U\nC:\\Program Files\\x\n");
  // Starting the file must change neither its bytes nor its mode, so no execute bit may be left on
  // it.
  EXPECT_EQ(ReadFile(installer), before);
  struct stat st {};
  ASSERT_EQ(stat(installer.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600U);
}

TEST_F(TrustedInstallerTest, AnythingUntrustedOrUnreadableStartsNothing) {
  const std::string good = Installer(&publisher_, "good.exe");
  std::string tampered = ReadFile(good);
  // Offset 12 is the "r" of "for", just after the ten bytes of the script's first line, so the
  // change hits signed content.
  tampered[12] ^= 0x01;
  WriteFile(Path("tampered.exe"), tampered);
  // With execute permission set, a refusal cannot be put down to the file's mode.
  chmod(Path("tampered.exe").c_str(), 0700);
  // The link leads to a correctly signed file, so it is the link itself that has to be refused.
  fs::create_symlink(good, Path("link.exe"));
  fs::create_directory(Path("folder.exe"));
  struct Case {
    std::string path;
    LONG expected;
  };
  const Case cases[] = {
      {Installer(nullptr, "unsigned.exe"), TRUST_E_NOSIGNATURE},
      {Path("tampered.exe"), TRUST_E_BAD_DIGEST},
      {Installer(&stranger_, "stranger.exe"), CERT_E_UNTRUSTEDROOT},
      {Path("link.exe"), CRYPT_E_FILE_ERROR},
      {Path("folder.exe"), CRYPT_E_FILE_ERROR},
      {Path("missing.exe"), CRYPT_E_FILE_ERROR},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kelvo::win::StartTrustedInstaller(c.path, "/S", anchors_), c.expected) << c.path;
  }
  // A script started by mistake would run in the background. The pause gives it time to write the
  // log, and one check covers all cases because they share log_.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(log_));
}

}  // namespace
