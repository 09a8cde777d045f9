// The record of open game windows as a file may hold it: read, written back and read again to the
// same windows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/data/session_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto windows = kelvo::SessionRecord::Parse(text);
  if (!windows)
    return 0;
  for (const kelvo::SessionWindow& window : *windows) {
    if (window.tabs.empty() || window.tabs.size() > kelvo::SessionRecord::kMaxTabs ||
        window.url.size() > kelvo::SessionRecord::kMaxUrlBytes) {
      std::abort();
    }
  }
  const auto again = kelvo::SessionRecord::Parse(kelvo::SessionRecord::Serialize(*windows));
  if (!again || *again != *windows)
    std::abort();
  return 0;
}
