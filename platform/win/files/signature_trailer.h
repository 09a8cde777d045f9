// The layout of a signed installer: the installer's bytes, then a CMS (PKCS#7) detached signature
// over exactly those bytes in DER, then a fixed 16-byte trailer: the magic "KELVOSIG" and the
// signature's length as an unsigned 64-bit little-endian number. The signing tool writes it and
// trust verification reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::win {

inline constexpr std::string_view kSignatureMagic = "KELVOSIG";
inline constexpr std::uint64_t kSignatureTrailerSize = 16;
// No real signature comes near this; a larger length is a damaged or hostile file.
inline constexpr std::uint64_t kMaxSignatureSize = 1U << 20U;

struct SignedLayout {
  std::uint64_t payload_size = 0;  // the signed bytes start at offset 0
  std::uint64_t signature_offset = 0;
  std::uint64_t signature_size = 0;
};

// Where the parts lie in a file of `file_size` bytes whose last 16 bytes are `trailer`; nullopt
// when the trailer is missing or describes no signature that fits.
std::optional<SignedLayout> ReadSignatureTrailer(std::uint64_t file_size, std::string_view trailer);

std::string MakeSignatureTrailer(std::uint64_t signature_size);

}  // namespace kelvo::win
