// CResourceZip: a zip archive read from memory (libzip), holding the skin's layouts and images.
// Names are looked up with either separator ("images\\x.png" and "images/x.png" find the same
// entry) and, failing an exact match, without regard to ASCII case. Thread-safe: every read holds
// the archive's lock, since libzip archives are not safe for concurrent readers.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct zip;

class CResourceZip {
 public:
  // Largest entry that Read hands out; bigger entries are refused rather than allocated.
  static constexpr std::uint64_t kMaxEntrySize = 64ULL * 1024 * 1024;

  // Copies the bytes and opens them as an archive; nullptr when they are no readable zip.
  static std::unique_ptr<CResourceZip> Open(const void* data, size_t size);
  ~CResourceZip();
  CResourceZip(const CResourceZip&) = delete;
  CResourceZip& operator=(const CResourceZip&) = delete;

  // The whole entry, or nullopt when the archive has no such file (or it cannot be read).
  std::optional<std::vector<std::uint8_t>> Read(std::string_view name) const;
  bool Contains(std::string_view name) const;

  // Turns "\\" into "/" and drops leading "./" and "/".
  static std::string NormalizeName(std::string_view name);

 private:
  CResourceZip() = default;
  std::optional<std::int64_t> Locate(std::string_view name) const;

  std::vector<std::uint8_t> bytes_;
  zip* archive_ = nullptr;
  mutable std::mutex lock_;
};
