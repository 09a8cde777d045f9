/*
 * Converts passwords between plain text and the form kept in the document. Protecting seals the
 * bytes and then encodes them; opening decodes, tests whether the bytes are a sealed blob, and
 * only then unseals. The Base64 step is needed because a blob holds arbitrary bytes, which the
 * document's serializer would replace where they are not valid UTF-8.
 */
#include "src/data/trumpet_password.h"

#include <array>
#include <vector>

#include "platform/win/files/data_protection.h"

namespace kelvo {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of kAlphabet. Padding also gives -1, so DecodeBase64 has to handle '=' before
// calling this.
int DecodeChar(char c) {
  if (c >= 'A' && c <= 'Z') {
    return c - 'A';
  }
  if (c >= 'a' && c <= 'z') {
    return c - 'a' + 26;
  }
  if (c >= '0' && c <= '9') {
    return c - '0' + 52;
  }
  if (c == '+') {
    return 62;
  }
  if (c == '/') {
    return 63;
  }
  return -1;
}

// A view without a copy: the text must outlive the span.
std::span<const BYTE> AsBytes(std::string_view text) {
  return {reinterpret_cast<const BYTE*>(text.data()), text.size()};
}

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    // The cast through unsigned char keeps a byte of 0x80 or more from being sign-extended into
    // the higher bits of the group.
    std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16U;
    if (left > 1) {
      group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8U;
    }
    if (left > 2) {
      group |= static_cast<unsigned char>(bytes[i + 2]);
    }
    out.push_back(kAlphabet[(group >> 18U) & 63U]);
    out.push_back(kAlphabet[(group >> 12U) & 63U]);
    out.push_back(left > 1 ? kAlphabet[(group >> 6U) & 63U] : '=');
    out.push_back(left > 2 ? kAlphabet[group & 63U] : '=');
  }
  return out;
}

// Empty text is refused, so the encoding of zero bytes does not decode back.
std::optional<std::string> DecodeBase64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) {
    return std::nullopt;
  }
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int values[4];
    int padding = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + static_cast<std::size_t>(k)];
      // Padding counts only in the last two places of the final group. "TQ==" has two, so just the
      // top byte of its group is written: "M".
      if (c == '=' && last && k >= 2) {
        values[k] = 0;
        ++padding;
        continue;
      }
      if (padding > 0 || (values[k] = DecodeChar(c)) < 0) {
        return std::nullopt;  // A character outside the alphabet, or data after padding.
      }
    }
    const std::uint32_t group = (static_cast<std::uint32_t>(values[0]) << 18U) |
                                (static_cast<std::uint32_t>(values[1]) << 12U) |
                                (static_cast<std::uint32_t>(values[2]) << 6U) |
                                static_cast<std::uint32_t>(values[3]);
    out.push_back(static_cast<char>((group >> 16U) & 0xFFU));
    if (padding < 2) {
      out.push_back(static_cast<char>((group >> 8U) & 0xFFU));
    }
    if (padding < 1) {
      out.push_back(static_cast<char>(group & 0xFFU));
    }
  }
  return out;
}

std::optional<std::string> ProtectPassword(const std::string& password) {
  std::optional<std::vector<BYTE>> blob = ProtectUserData(AsBytes(password));
  if (!blob) {
    return std::nullopt;
  }
  return EncodeBase64(std::string_view(reinterpret_cast<const char*>(blob->data()), blob->size()));
}

UnprotectedPassword UnprotectPassword(const std::string& stored) {
  std::optional<std::string> bytes = DecodeBase64(stored);
  // Both tests are needed: a plain password such as "abcd" is valid Base64 by chance, and only the
  // blob test tells it apart.
  if (!bytes || !IsProtectedBlob(AsBytes(*bytes))) {
    return {stored, false};
  }
  std::vector<BYTE> plain;
  if (UnprotectUserData(AsBytes(*bytes), &plain) != UnprotectResult::kOk) {
    // Returning the stored text here would pass a sealed value off as the password; the flag lets
    // callers tell this case from an empty password.
    return {{}, true};
  }
  return {std::string(plain.begin(), plain.end()), false};
}

}  // namespace kelvo
