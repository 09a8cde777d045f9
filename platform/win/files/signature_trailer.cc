/*
 * Converts between a signature's length and the 16-byte trailer, and derives from that length
 * where payload and signature lie.
 */
#include "platform/win/files/signature_trailer.h"

namespace kelvo::win {

std::optional<SignedLayout> ReadSignatureTrailer(std::uint64_t file_size,
                                                 std::string_view trailer) {
  if (file_size < kSignatureTrailerSize || trailer.size() != kSignatureTrailerSize ||
      trailer.substr(0, kSignatureMagic.size()) != kSignatureMagic) {
    return std::nullopt;
  }
  std::uint64_t size = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    // Going through unsigned char prevents sign extension; bytes 2C 01 followed by zeros give 300.
    size |= static_cast<std::uint64_t>(static_cast<unsigned char>(trailer[8 + i])) << (8U * i);
  }
  // The subtraction cannot wrap, as file_size was checked above.
  if (size == 0 || size > kMaxSignatureSize || size > file_size - kSignatureTrailerSize) {
    return std::nullopt;
  }
  SignedLayout layout;
  layout.signature_size = size;
  // A 1000-byte file with a 300-byte signature gives offset 684.
  layout.signature_offset = file_size - kSignatureTrailerSize - size;
  layout.payload_size = layout.signature_offset;
  return layout;
}

std::string MakeSignatureTrailer(std::uint64_t signature_size) {
  std::string trailer(kSignatureMagic);
  for (std::size_t i = 0; i < 8; ++i) {
    trailer += static_cast<char>((signature_size >> (8U * i)) & 0xFFU);
  }
  return trailer;
}

}  // namespace kelvo::win
