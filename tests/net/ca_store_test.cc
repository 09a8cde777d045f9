// The CA bundle beside the executable is the only thing that vouches for a server. The system's CA
// store is put in reach the only way a test can do it without touching the machine: in a child
// process with a mount namespace of its own, a private folder holding one CA (in OpenSSL's hashed
// form) is mounted over libcurl's built-in CA folder and named by OpenSSL's default-location
// variables too. A plain libcurl handle then trusts that CA; the client must not.
#include <fcntl.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "src/net/http_client.h"
#include "tests/net/net_test_bed.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;
using testing::NetTestBed;

// Exit codes of the child.
constexpr int kTrustedOnlyByTheBundle = 0;
constexpr int kClientTrustedTheStore = 1;
constexpr int kDownloadTrustedTheStore = 2;
constexpr int kStoreNotInReach = 3;  // The setup did not give the store that CA: a test fault.
constexpr int kNoNamespace = 77;     // No mount namespace here: skipped.

bool WriteText(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}

// A mount namespace of this (single-threaded, forked) process in which `folder` lies over
// `target`. As an ordinary user a user namespace comes first, mapping the user to itself.
bool MountOver(const std::string& folder, const std::string& target) {
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (uid != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !WriteText("/proc/self/setgroups", "deny") ||
        !WriteText("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
        !WriteText("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
      return false;
    }
  } else if (unshare(CLONE_NEWNS) != 0) {
    return false;
  }
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount(folder.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

// libcurl's built-in CA folder, as a fresh handle reports it.
std::string DefaultCaFolder() {
  CURL* curl = curl_easy_init();
  char* folder = nullptr;
  std::string result;
  if (curl != nullptr && curl_easy_getinfo(curl, CURLINFO_CAPATH, &folder) == CURLE_OK &&
      folder != nullptr) {
    result = folder;
  }
  curl_easy_cleanup(curl);
  return result;
}

int RunInChild(const std::string& store,
               const std::string& ca_file,
               const std::string& url,
               const std::string& download) {
  const std::string ca_folder = DefaultCaFolder();
  if (ca_folder.empty() || !MountOver(store, ca_folder)) {
    return kNoNamespace;
  }
  setenv("SSL_CERT_DIR", store.c_str(), 1);
  setenv("SSL_CERT_FILE", ca_file.c_str(), 1);

  // A handle left at libcurl's defaults, given the same bundle, trusts the server: the store now
  // vouches for it.
  CURL* plain = curl_easy_init();
  curl_easy_setopt(plain, CURLOPT_URL, url.c_str());
  curl_easy_setopt(plain, CURLOPT_CAINFO, CHttpClient::CaBundlePath().c_str());
  curl_easy_setopt(
      plain, CURLOPT_WRITEFUNCTION,
      +[](char*, std::size_t size, std::size_t count, void*) { return size * count; });
  const CURLcode plain_result = curl_easy_perform(plain);
  curl_easy_cleanup(plain);
  if (plain_result != CURLE_OK) {
    return kStoreNotInReach;
  }

  {
    CHttpClient client;
    client.SetUrl(url);
    if (client.Post("{}") || client.GetResultCode() != CURLE_PEER_FAILED_VERIFICATION) {
      return kClientTrustedTheStore;
    }
  }
  CHttpClient client;
  client.SetUrl(url);
  client.SetDownloadFile(download);
  if (client.Get() || client.GetResultCode() != CURLE_PEER_FAILED_VERIFICATION ||
      fs::exists(download)) {
    return kDownloadTrustedTheStore;
  }
  return kTrustedOnlyByTheBundle;
}

TEST(CaStoreTest, OnlyTheBundleVouchesForServersNotTheSystemStore) {
  // The bundle of the test bed is written before the child starts.
  NetTestBed& bed = NetTestBed::Get();
  const auto store_ca = kelvo::demo::CertificateAuthority::Create("System store CA", 1);
  testing::TlsTestServer server(store_ca.IssueServerIdentity("127.0.0.1", 1));
  testing::AddTestRoutes(server);
  ASSERT_NE(server.Start(), 0);

  // A CA path names each CA by the hash of its subject.
  const std::string store = bed.MakeScratchFolder();
  const std::string ca_pem = store_ca.CertificatePem();
  BIO* pem = BIO_new_mem_buf(ca_pem.data(), static_cast<int>(ca_pem.size()));
  X509* ca_certificate = PEM_read_bio_X509(pem, nullptr, nullptr, nullptr);
  BIO_free(pem);
  ASSERT_NE(ca_certificate, nullptr);
  std::array<char, 16> hash{};
  std::snprintf(hash.data(), hash.size(), "%08lx", X509_subject_name_hash(ca_certificate));
  X509_free(ca_certificate);
  const std::string ca_file = store + "/" + hash.data() + ".0";
  std::ofstream(ca_file) << ca_pem;
  const std::string download = bed.MakeScratchFolder() + "/setup.bin";

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    _exit(RunInChild(store, ca_file, server.Url("/ok"), download));
  }
  // Bounded: a child that hangs is ended and fails the test.
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      FAIL() << "the child did not finish";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(WIFEXITED(status));
  switch (WEXITSTATUS(status)) {
    case kNoNamespace:
      GTEST_SKIP() << "no mount namespace can be made here";
    case kStoreNotInReach:
      FAIL() << "the private store did not vouch for the server even for a plain handle";
    case kClientTrustedTheStore:
      FAIL() << "a request was trusted through the system store";
    case kDownloadTrustedTheStore:
      FAIL() << "a download was trusted through the system store";
    default:
      EXPECT_EQ(WEXITSTATUS(status), kTrustedOnlyByTheBundle);
  }
}

}  // namespace
}  // namespace kelvo
