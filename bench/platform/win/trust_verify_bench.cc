// Verifying a signed installer beside the least any verification must do: hashing the same bytes
// with SHA-256 (the digest the signature covers). The difference is the cost of reading the
// signature, checking it and building the certificate chain.
//
//   build/bench/platform/win/kelvo_win_trust_bench
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include "platform/win/files/trust_verify.h"
#include "tools/sign_installer/installer_signer.h"

namespace {

// Both benchmarks draw on one fixture, built on first use, which writes a generated payload to a
// temporary folder and signs it. One verifies the signed file by path; the other hashes the
// payload still held in memory, so it reads no file. Both report throughput against the 64 MiB
// payload size.
constexpr std::size_t kInstallerSize = 64U << 20U;

struct SignedInstaller {
  std::filesystem::path folder;
  std::string path;
  std::string payload;

  SignedInstaller() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvo-bench-XXXXXX").string();
    folder = mkdtemp(pattern.data());
    payload.resize(kInstallerSize);
    // Keeps the low byte of i * 131, giving 0, 131, 6 (262 - 256) and so on; 131 is odd, so the
    // pattern repeats every 256 bytes.
    for (std::size_t i = 0; i < payload.size(); ++i)
      payload[i] = static_cast<char>(i * 131U);
    const std::string input = (folder / "setup.bin").string();
    // The temporary stream closes at the end of this statement, so the payload is flushed before
    // signing starts.
    std::ofstream(input, std::ios::binary) << payload;
    path = (folder / "setup.signed").string();
    std::string error;
    kelvo::tools::SigningIdentity identity{KELVO_DEV_SIGNER_CERT, KELVO_DEV_SIGNER_KEY, {}, {}};
    // An empty path marks failed signing; the payload stays usable for the hash benchmark.
    if (!kelvo::tools::SignInstaller(input, path, identity, &error))
      path.clear();
  }
  ~SignedInstaller() { std::filesystem::remove_all(folder); }
};

// Built once, before either timed loop, and destroyed at normal exit, which removes the folder.
SignedInstaller& Installer() {
  static SignedInstaller installer;
  return installer;
}

void BM_VerifySignedInstaller(benchmark::State& state) {
  if (Installer().path.empty()) {
    state.SkipWithError("no development signer in this build");
    return;
  }
  const std::string anchors = kelvo::win::UpdateTrustAnchorsPem();
  for (auto _ : state) {
    benchmark::DoNotOptimize(kelvo::win::VerifyFileSignature(Installer().path, anchors));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kInstallerSize));
}

void BM_Sha256OfTheSameBytes(benchmark::State& state) {
  const std::string& payload = Installer().payload;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  for (auto _ : state) {
    EVP_Digest(payload.data(), payload.size(), digest, &length, EVP_sha256(), nullptr);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kInstallerSize));
}

// Wall-clock time sets the rate, so waiting on the disk counts too.
BENCHMARK(BM_VerifySignedInstaller)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sha256OfTheSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
