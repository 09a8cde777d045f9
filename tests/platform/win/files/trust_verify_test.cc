/*
 * Signs a small script with certificates from a test CA and checks which result code verification
 * gives for each kind of file and signer. Sign writes the certificate, the key and a signed copy
 * into the temporary folder, and VerifyFileSignature then judges that copy against anchors passed
 * as PEM text. The expected codes keep the causes apart: no signature, changed content, unknown
 * root, validity, usage and revocation. The last test goes through the signing tool's command line
 * and WinVerifyTrust instead, with the anchors built into the program.
 */
#include "platform/win/files/trust_verify.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/win/files/signature_trailer.h"
#include "tests/platform/win/files/test_pki.h"
#include "tests/platform/win/scoped_env.h"
#include "tools/sign_installer/installer_signer.h"

namespace {

using kelvo::test::CertOptions;
using kelvo::test::Identity;
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// One publisher CA (the anchor) with an intermediate, and signers of every kind below them.
class TrustTest : public ::testing::Test {
 protected:
  // The order of these members matters: folder_ comes before any use of Path, and each issuer
  // before the identities it signs. Only root_ goes into anchors_, so the intermediate has to
  // reach the verifier some other way.
  kelvo::test::TempFolder folder_;
  Identity root_{"Publisher CA", nullptr, {.is_ca = true, .not_after_days = 3650}};
  Identity intermediate_{"Publisher signing CA", &root_, {.is_ca = true}};
  Identity signer_{"Publisher installers", &root_, {}};
  std::string anchors_ = ReadFile(root_.WriteCert(Path("anchors.pem")));
  std::string installer_ = Path("setup.exe");

  void SetUp() override {
    std::string payload = "#!/bin/sh\necho installing\n";
    // Adds 4096 binary bytes after the text. As 7 is odd, i * 7 cut to one byte runs through all
    // 256 values, NUL and line breaks included; i = 37, for example, gives 259 and so 3.
    for (int i = 0; i < 4096; ++i)
      payload += static_cast<char>(i * 7);
    WriteFile(installer_, payload);
  }

  std::string Path(const std::string& name) const { return (folder_.path() / name).string(); }

  // Signs the installer into a new file with `who`; answers its path.
  std::string Sign(const Identity& who,
                   const std::string& name,
                   kelvo::tools::SigningIdentity extra = {}) {
    // Certificate and key are always taken from `who`; what a caller passes in extra matters only
    // for its chain and CRLs.
    extra.certificate = who.WriteCert(Path(name + ".pem"));
    extra.private_key = who.WriteKey(Path(name + ".key"));
    const std::string out = Path(name + ".signed");
    std::string error;
    EXPECT_TRUE(kelvo::tools::SignInstaller(installer_, out, extra, &error)) << error;
    return out;
  }
};

TEST_F(TrustTest, ValidSignaturesVerify) {
  EXPECT_EQ(kelvo::win::VerifyFileSignature(Sign(signer_, "direct"), anchors_), 0);

  // A signer below an intermediate CA that the signature carries.
  Identity below{"Installers via intermediate", &intermediate_, {}};
  // The anchors hold just the root, so the signature itself must carry the intermediate to link
  // the signer to it.
  kelvo::tools::SigningIdentity chain;
  chain.chain.push_back(intermediate_.WriteCert(Path("intermediate.pem")));
  EXPECT_EQ(kelvo::win::VerifyFileSignature(Sign(below, "chained", chain), anchors_), 0);

  // The publisher's CA may itself sit below a public root: the anchor need not be self-signed.
  const std::string intermediate_anchor = ReadFile(Path("intermediate.pem"));
  // The same signed file is checked again with the intermediate as the only anchor and the root
  // left out.
  EXPECT_EQ(kelvo::win::VerifyFileSignature(Path("chained.signed"), intermediate_anchor), 0);
}

TEST_F(TrustTest, FilesWithoutAValidBlockAreRefused) {
  const std::string signed_file = Sign(signer_, "good");
  const std::string bytes = ReadFile(signed_file);
  struct Case {
    const char* name;
    std::string content;
    LONG expected;
  };
  std::string tampered = bytes;
  // Offset 10 is the "e" of "echo", right after the script's first line, so the signed content
  // changes while the signature block stays whole.
  tampered[10] ^= 0x01;
  std::string huge_length = bytes;
  // The file's last byte belongs to the length in the trailer. Set to 0x7f, it claims a block
  // longer than the whole file, which counts as having no signature.
  huge_length[bytes.size() - 1] = '\x7f';
  std::string damaged_block = bytes;
  // The block sits directly before the trailer, so going back the trailer's size and 40 bytes more
  // lands inside the block.
  damaged_block[bytes.size() - kelvo::win::kSignatureTrailerSize - 40] ^= 0x55;
  // This trailer announces a block of 5 bytes, but the case below puts only the 3 bytes "abc"
  // before it.
  const std::string trailer_only = kelvo::win::MakeSignatureTrailer(5);
  // The trailer is looked for at the very end of the file, so five more bytes are enough to hide
  // it.
  std::string appended = bytes + "extra";
  const Case cases[] = {
      {"unsigned", ReadFile(installer_), TRUST_E_NOSIGNATURE},
      {"empty", "", TRUST_E_NOSIGNATURE},
      {"tampered payload", tampered, TRUST_E_BAD_DIGEST},
      {"length past the start", huge_length, TRUST_E_NOSIGNATURE},
      {"trailer without block", "abc" + trailer_only, TRUST_E_NOSIGNATURE},
      {"bytes after the trailer", appended, TRUST_E_NOSIGNATURE},
  };
  for (const Case& c : cases) {
    WriteFile(Path("case"), c.content);
    EXPECT_EQ(kelvo::win::VerifyFileSignature(Path("case"), anchors_), c.expected) << c.name;
  }
  WriteFile(Path("case"), damaged_block);
  // Only a refusal is required, not a certain code, since the result depends on which part of the
  // block the changed byte hits.
  EXPECT_NE(kelvo::win::VerifyFileSignature(Path("case"), anchors_), 0);
  EXPECT_EQ(kelvo::win::VerifyFileSignature(Path("missing"), anchors_), CRYPT_E_FILE_ERROR);
  EXPECT_EQ(kelvo::win::VerifyFileSignature(folder_.path().string(), anchors_), CRYPT_E_FILE_ERROR);
}

TEST_F(TrustTest, SignersThatAreNotTrustedAreRefused) {
  Identity other_ca{"Some other CA", nullptr, {.is_ca = true}};
  Identity other_signer{"Someone else", &other_ca, {}};
  Identity self_signed{"Self-made", nullptr, {}};
  // This certificate ran out yesterday and the next one starts in ten days. Both are expected to
  // give CERT_E_EXPIRED, which stands for any time outside the validity period.
  Identity expired{"Expired", &root_, {.not_before_days = -400, .not_after_days = -1}};
  Identity not_yet{"Not yet valid", &root_, {.not_before_days = 10, .not_after_days = 400}};
  Identity mail_only{"Mail only", &root_, {.code_signing = false}};
  struct Case {
    const Identity* who;
    const char* name;
    LONG expected;
  };
  // The table holds pointers because an Identity owns its key and certificate through unique_ptr
  // and cannot be copied. The last case signs with the anchor itself: its root is trusted, but a
  // CA certificate made here has no code signing usage, so trust alone is not enough.
  const Case cases[] = {
      {&other_signer, "wrong-signer", CERT_E_UNTRUSTEDROOT},
      {&self_signed, "self-signed", CERT_E_UNTRUSTEDROOT},
      {&expired, "expired", CERT_E_EXPIRED},
      {&not_yet, "not-yet-valid", CERT_E_EXPIRED},
      {&mail_only, "wrong-usage", CERT_E_WRONG_USAGE},
      {&root_, "ca-as-signer", CERT_E_WRONG_USAGE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kelvo::win::VerifyFileSignature(Sign(*c.who, c.name), anchors_), c.expected)
        << c.name;
  }
  // No anchors at all trusts nothing.
  EXPECT_EQ(kelvo::win::VerifyFileSignature(Path("wrong-signer.signed"), ""), CERT_E_UNTRUSTEDROOT);
}

TEST_F(TrustTest, RevokedSignerIsRefusedWhereACrlIsAvailable) {
  kelvo::tools::SigningIdentity with_crl;
  // The CRL is issued by root_, which also issued the signer's certificate, and travels inside the
  // signature.
  with_crl.crls.push_back(root_.WriteCrl(Path("revoked.crl"), {signer_.serial()}));
  EXPECT_EQ(kelvo::win::VerifyFileSignature(Sign(signer_, "revoked", with_crl), anchors_),
            CERT_E_REVOKED);

  // A CRL that came with the anchors counts as well, even when the signature carries none.
  EXPECT_EQ(kelvo::win::VerifyFileSignature(Sign(signer_, "plain"),
                                            anchors_ + ReadFile(Path("revoked.crl"))),
            CERT_E_REVOKED);

  // This CRL comes from the same CA but lists 12345, which is not the signer's serial. It shows
  // that a CRL refuses only the certificates it names.
  kelvo::tools::SigningIdentity clean_crl;
  clean_crl.crls.push_back(root_.WriteCrl(Path("clean.crl"), {12345}));
  EXPECT_EQ(kelvo::win::VerifyFileSignature(Sign(signer_, "clean", clean_crl), anchors_), 0);
}

TEST_F(TrustTest, SigningToolRefusesToSignTwice) {
  const std::string once = Sign(signer_, "once");
  // Reuses the certificate and key files that Sign has just written, so the existing signature is
  // the only reason left to refuse.
  kelvo::tools::SigningIdentity identity{Path("once.pem"), Path("once.key"), {}, {}};
  std::string error;
  EXPECT_FALSE(kelvo::tools::SignInstaller(once, Path("twice"), identity, &error));
  // A refused signing must not leave an output file behind.
  EXPECT_FALSE(fs::exists(Path("twice")));
}

// The signing tool and WinVerifyTrust with the anchors built into the program, when the build
// made its own development CA.
TEST_F(TrustTest, BuiltInAnchorsTrustTheBuildsSigner) {
  if (std::string(KELVO_DEV_SIGNER_CERT).empty()) {
    GTEST_SKIP() << "built with the publisher's anchors; no development signer";
  }
  const std::string out = Path("release.exe");
  // The command goes through the shell, so each path is put in single quotes to keep spaces in it
  // together.
  const std::string command = std::string("'") + KELVO_SIGN_TOOL + "' --cert '" +
                              KELVO_DEV_SIGNER_CERT + "' --key '" + KELVO_DEV_SIGNER_KEY + "' '" +
                              installer_ + "' '" + out + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);

  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  // Each byte becomes one UTF-16 unit, which suits ASCII paths. The string must outlive the
  // WinVerifyTrust calls, because file keeps only a pointer to its text.
  const std::u16string wide(out.begin(), out.end());
  WINTRUST_FILE_INFO file;
  file.pcwszFilePath = wide.c_str();
  WINTRUST_DATA data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  EXPECT_EQ(WinVerifyTrust(nullptr, &action, &data), 0);
  // Callers of WinVerifyTrust follow a verify with a close to release its state, so the close has
  // to succeed as well.
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  EXPECT_EQ(WinVerifyTrust(nullptr, &action, &data), 0);

  // A file signed by anyone else fails against the built-in anchors.
  const std::string other_path = Sign(signer_, "direct");
  const std::u16string other_wide(other_path.begin(), other_path.end());
  // data.pFile still points at file, so changing the path here is enough to check the other file.
  file.pcwszFilePath = other_wide.c_str();
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  EXPECT_EQ(WinVerifyTrust(nullptr, &action, &data), CERT_E_UNTRUSTEDROOT);

  // The request in data is still complete, so this refusal comes from the action alone. The call
  // after it turns this round, with a known action and no data.
  GUID unknown_action{};
  EXPECT_EQ(WinVerifyTrust(nullptr, &unknown_action, &data), TRUST_E_ACTION_UNKNOWN);
  EXPECT_EQ(WinVerifyTrust(nullptr, &action, nullptr), TRUST_E_SUBJECT_FORM_UNKNOWN);
}

}  // namespace
