/*
 * Serves files out of a zip held in memory, answering by name with a whole entry or nothing. Open
 * builds the archive over a private copy of the bytes. Contains and Read take the lock and then
 * call Locate, which takes none itself and so must run under it; Locate normalizes the name and
 * turns it into the entry index Read works with.
 */
#include "platform/skin/resource_zip.h"

#include <zip.h>

#include <cstring>

namespace {

struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

}  // namespace

std::unique_ptr<CResourceZip> CResourceZip::Open(const void* data, size_t size) {
  if (data == nullptr || size == 0)
    return nullptr;
  std::unique_ptr<CResourceZip> result(new CResourceZip());
  result->bytes_.resize(size);
  // libzip reads straight from bytes_ (the 0 below tells it not to free the buffer), so the vector
  // must not be resized or changed while the archive is open.
  std::memcpy(result->bytes_.data(), data, size);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source =
      zip_source_buffer_create(result->bytes_.data(), result->bytes_.size(), 0, &error);
  if (source == nullptr) {
    zip_error_fini(&error);
    return nullptr;
  }
  result->archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  if (result->archive_ == nullptr) {
    zip_source_free(source);  // the archive did not take it over
    return nullptr;
  }
  return result;
}

CResourceZip::~CResourceZip() {
  // This body runs before the members are destroyed, so the archive is gone before bytes_ is
  // freed.
  if (archive_ != nullptr)
    zip_discard(archive_);
}

std::string CResourceZip::NormalizeName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c == '\\')
      c = '/';
  }
  // Loops because removing one prefix can expose another: "/./images/x.png" becomes
  // "./images/x.png", then "images/x.png".
  for (;;) {
    if (out.starts_with("./"))
      out.erase(0, 2);
    else if (out.starts_with("/"))
      out.erase(0, 1);
    else
      break;
  }
  return out;
}

std::optional<std::int64_t> CResourceZip::Locate(std::string_view name) const {
  const std::string normal = NormalizeName(name);
  // Names such as "/" or "./" normalize to nothing and match no entry.
  if (normal.empty())
    return std::nullopt;
  std::string backslashed = normal;
  for (char& c : backslashed) {
    if (c == '/')
      c = '\\';
  }
  // Archives written on Windows sometimes store "\\" in names; try both spellings, exact first.
  for (const zip_flags_t flags : {zip_flags_t{0}, zip_flags_t{ZIP_FL_NOCASE}}) {
    for (const std::string* candidate :
         std::initializer_list<const std::string*>{&normal, &backslashed}) {
      const zip_int64_t index = zip_name_locate(archive_, candidate->c_str(), flags);
      if (index >= 0)
        return index;
    }
  }
  return std::nullopt;
}

bool CResourceZip::Contains(std::string_view name) const {
  std::lock_guard guard(lock_);
  return Locate(name).has_value();
}

std::optional<std::vector<std::uint8_t>> CResourceZip::Read(std::string_view name) const {
  std::lock_guard guard(lock_);
  const auto index = Locate(name);
  if (!index)
    return std::nullopt;
  zip_stat_t stat;
  zip_stat_init(&stat);
  // The size must be known and within the limit before the buffer below is allocated from it.
  if (zip_stat_index(archive_, static_cast<zip_uint64_t>(*index), 0, &stat) != 0 ||
      (stat.valid & ZIP_STAT_SIZE) == 0 || stat.size > kMaxEntrySize) {
    return std::nullopt;
  }
  std::unique_ptr<zip_file_t, ZipFileCloser> file(
      zip_fopen_index(archive_, static_cast<zip_uint64_t>(*index), 0));
  if (!file)
    return std::nullopt;
  std::vector<std::uint8_t> out(static_cast<size_t>(stat.size));
  zip_uint64_t done = 0;
  // zip_fread may deliver less than asked for, so reading goes on until the stated size is
  // reached. An empty entry skips the loop and gives an empty vector, not nullopt.
  while (done < stat.size) {
    const zip_int64_t n = zip_fread(file.get(), out.data() + done, stat.size - done);
    if (n <= 0)
      return std::nullopt;  // truncated or corrupt entry (CRC errors surface here)
    done += static_cast<zip_uint64_t>(n);
  }
  return out;
}
