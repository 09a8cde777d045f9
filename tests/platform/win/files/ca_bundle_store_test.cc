// The process's store of the CA bundle: which server chains it vouches for, that it decodes only
// the authorities a chain leads to, and that a bundle with damage or none at all vouches for
// nobody but what it holds whole.
#include "platform/win/files/ca_bundle_store.h"

#include <openssl/pem.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/demo-site/demo_pki.h"

namespace kelvo::win {
namespace {

namespace fs = std::filesystem;
using demo::CertificateAuthority;

// Turns a PEM certificate into DER, the form in which chains are passed to the store. Text that
// holds no readable certificate gives an empty string.
std::string DerOf(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (certificate == nullptr)
    return {};
  // A null pointer makes i2d_X509 allocate the buffer itself, which is why it is released with
  // OPENSSL_free.
  unsigned char* der = nullptr;
  const int length = i2d_X509(certificate, &der);
  std::string result(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
  OPENSSL_free(der);
  X509_free(certificate);
  return result;
}

// Gives each test a folder for its bundles and removes it afterwards. The process id in the name
// keeps test processes running side by side apart.
class CaBundleStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("kelvo-ca-bundle-" + std::to_string(getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string WriteBundle(const std::string& name, const std::string& text) {
    const std::string path = (folder_ / name).string();
    // The temporary stream closes at the end of the statement, so the text is written out before
    // the path is returned. An existing file of that name is overwritten.
    std::ofstream(path) << text;
    return path;
  }

  fs::path folder_;
};

TEST_F(CaBundleStoreTest, VouchesForServersOfItsAuthoritiesOnly) {
  const auto operator_ca = CertificateAuthority::Create("Operator CA", 1);
  const auto stranger_ca = CertificateAuthority::Create("Stranger CA", 1);
  // Others ahead of and behind the operator's, as the system's authorities stand in the bundle.
  std::string text;
  // With four authorities before it and one after, the operator's is the fifth of six, so a store
  // that looked only at either end of the bundle would miss it.
  for (int i = 0; i < 4; ++i)
    text += CertificateAuthority::Create("System CA " + std::to_string(i), 1).CertificatePem();
  text += operator_ca.CertificatePem();
  text += CertificateAuthority::Create("System CA 4", 1).CertificatePem();
  const auto store = std::make_shared<CaBundleStore>(WriteBundle("bundle.crt", text));

  const std::string vouched = DerOf(operator_ca.IssueServerIdentity("127.0.0.1").certificate_pem);
  const std::string stranger = DerOf(stranger_ca.IssueServerIdentity("127.0.0.1").certificate_pem);
  // Same authority and address as `vouched`, but with 0 as the second argument, which the table
  // below expects to be refused as run out.
  const std::string expired =
      DerOf(operator_ca.IssueServerIdentity("127.0.0.1", 0).certificate_pem);
  const struct {
    const char* what;
    std::vector<std::string> chain;
    std::string host;
    bool vouched;
  } cases[] = {
      {"a server of the operator's authority", {vouched}, "127.0.0.1", true},
      {"the same server named by another address", {vouched}, "127.0.0.2", false},
      {"the same server under a host name it does not carry", {vouched}, "lobby.example", false},
      {"a server of an authority outside the bundle", {stranger}, "127.0.0.1", false},
      {"a server whose certificate ran out", {expired}, "127.0.0.1", false},
      {"a chain that does not decode", {"not a certificate"}, "127.0.0.1", false},
      {"no chain", {}, "127.0.0.1", false},
      {"no host", {vouched}, "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(store->VerifiesServer(c.chain, c.host), c.vouched) << c.what;
  // Only the operator's authority was ever needed, however often it was asked for.
  EXPECT_EQ(store->decoded(), 1U);
}

// Good entries stand before and between several kinds of damage; both must still vouch for their
// servers.
TEST_F(CaBundleStoreTest, DamageInTheBundleCostsOnlyTheDamagedEntries) {
  const auto first = CertificateAuthority::Create("First CA", 1);
  const auto second = CertificateAuthority::Create("Second CA", 1);
  std::string broken = CertificateAuthority::Create("Broken CA", 1).CertificatePem();
  // "!" is not a base64 character, and the middle of the text lies within the encoded body, so the
  // entry keeps its BEGIN and END lines but cannot be decoded.
  broken[broken.size() / 2] = '!';
  // "AAAA" is valid base64 but only three zero bytes, so no certificate. The second authority
  // follows both bad entries, which shows that reading goes on after them, and the last entry has
  // no END line.
  const std::string text = "comment line\n" + first.CertificatePem() + broken +
                           "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n" +
                           second.CertificatePem() + "-----BEGIN CERTIFICATE-----\ncut short";
  const auto store = std::make_shared<CaBundleStore>(WriteBundle("damaged.crt", text));
  for (const auto* ca : {&first, &second}) {
    EXPECT_TRUE(store->VerifiesServer({DerOf(ca->IssueServerIdentity("127.0.0.1").certificate_pem)},
                                      "127.0.0.1"));
  }

  // A missing file still gives a usable store. It refuses even the authority that was accepted
  // above, so nothing carries over from the other store.
  const auto nothing = std::make_shared<CaBundleStore>((folder_ / "missing.crt").string());
  EXPECT_FALSE(nothing->VerifiesServer(
      {DerOf(first.IssueServerIdentity("127.0.0.1").certificate_pem)}, "127.0.0.1"));
}

TEST_F(CaBundleStoreTest, OneStorePerBundleFileUntilTheFileIsReplaced) {
  const auto before = CertificateAuthority::Create("Before CA", 1);
  const auto after = CertificateAuthority::Create("After CA", 1);
  const std::string path = WriteBundle("shared.crt", before.CertificatePem());
  const auto a = CaBundleStore::Shared(path);
  // `a` is held throughout, so its address cannot be reused and comparing pointers really tells
  // whether the store is the same one.
  EXPECT_EQ(CaBundleStore::Shared(path), a);
  EXPECT_NE(CaBundleStore::Shared(WriteBundle("other.crt", "")), a);

  // An update replaces the bundle: the next user gets the new authorities, the old store stays
  // whole for whoever still holds it.
  WriteBundle("shared.crt", after.CertificatePem());
  // Same path, new content: Shared has to notice the change and not hand out the store it already
  // has.
  const auto b = CaBundleStore::Shared(path);
  ASSERT_NE(b, a);
  const std::string server = DerOf(after.IssueServerIdentity("127.0.0.1").certificate_pem);
  EXPECT_TRUE(b->VerifiesServer({server}, "127.0.0.1"));
  // The old store must not pick up the new authority, although its path now leads to a bundle that
  // holds it.
  EXPECT_FALSE(a->VerifiesServer({server}, "127.0.0.1"));
}

}  // namespace
}  // namespace kelvo::win
