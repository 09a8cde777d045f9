// The account list document as a page can write it through the key record "trumpet": read by the
// store's rules, every entry's members read, written back and read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/data/trumpet_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kelvo::TrumpetDocument document = kelvo::ParseTrumpetDocument(text);
  if (document.state != kelvo::TrumpetDocumentState::kList)
    return 0;
  for (const auto& element : document.list) {
    if (!kelvo::ReadTrumpetId(element))
      continue;
    for (const char* member : {"nickname", "account", "password"})
      kelvo::ReadTrumpetText(element, member);
    kelvo::ReadTrumpetAutoLogin(element);
  }
  const int next = kelvo::NextTrumpetIdOf(document.list);
  if (next == 0 || next < -1)
    std::abort();
  kelvo::DefaultTrumpetNicknameOf(document.list);
  const std::size_t entries = kelvo::CountTrumpetEntries(document.list);
  const kelvo::TrumpetDocument again =
      kelvo::ParseTrumpetDocument(kelvo::SerializeTrumpetDocument(document.list));
  if (again.state != kelvo::TrumpetDocumentState::kList ||
      kelvo::CountTrumpetEntries(again.list) != entries) {
    std::abort();
  }
  return 0;
}
