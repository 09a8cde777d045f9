// Passwords in the trumpet document: stored as the Base64 text (standard alphabet, padded) of a
// data-protection blob of the password's UTF-8 bytes, sealed for the user whose data folder holds
// the document. Thread-safe; no state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvo {

// The protected form; nullopt when protection is unavailable (no key can be had or made). A
// password is then not stored at all: it is never written in the clear.
std::optional<std::string> ProtectPassword(const std::string& password);

struct UnprotectedPassword {
  std::string plain;
  // The stored value is one of our blobs that cannot be opened (its key is unavailable, or it was
  // altered): `plain` is empty. Such a value is never taken for a plain password.
  bool unavailable = false;
};

// Reverses ProtectPassword. A value that is not Base64, or whose bytes are not one of our blobs, is
// a plain password written by an earlier version and comes back unchanged.
UnprotectedPassword UnprotectPassword(const std::string& stored);

// Strict Base64 (standard alphabet, padding required, no white space).
std::string EncodeBase64(std::string_view bytes);
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace kelvo
