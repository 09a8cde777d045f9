// Data protection for the current user, in the manner of CryptProtectData / CryptUnprotectData:
// a byte blob is sealed so that only the same user on the same machine can open it again.
//
// Blob (version 1): "KVDP", version 1, key source (1 key file, 2 Secret Service), the 16-byte id of
// the key, a 12-byte nonce, the AES-256-GCM ciphertext and its 16-byte tag; the first 22 bytes are
// authenticated with it. The 32-byte key is random per user and kept in the desktop's Secret
// Service when one runs on the session bus, otherwise in a private key file (0600) outside any
// data folder. A copied data folder alone therefore reveals nothing.
//
// A call that needs the Secret Service may wait for the user (the keyring's prompt for a new
// keyring or an unlock): never make one on a window thread. When the keyring refuses to store our
// key (the user cancelled its prompt), this run does not ask it to store again and keeps new keys
// in the key file, so the prompt is not shown at every save and nothing is ever sealed less well.
//
// Thread-safe; no key is kept between calls. Two processes creating the key at the same moment
// agree on one key.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/win/win_types.h"

struct DataProtectionOptions {
  // Where the key is kept when no Secret Service is used.
  std::string key_file;
  // Try the Secret Service first (only when a session bus is known and the process is not root
  // working for a desktop user, whose keyring it cannot reach).
  bool use_secret_service = true;
};

// Key file $XDG_CONFIG_HOME/kelvo/data-protection.key (the desktop user's when root works for
// one); Secret Service on.
DataProtectionOptions DefaultDataProtectionOptions();

enum class UnprotectResult {
  kOk,
  kNotProtected,    // Not a blob of ours at all (for example a plain value of an older version).
  kKeyUnavailable,  // Ours, but its key is not there (keyring locked or gone, key file of another
                    // user).
  kDamaged,         // Ours, with its key, but altered: the authentication failed.
};

// Seals `plain`; nullopt when no key can be had or made.
std::optional<std::vector<BYTE>> ProtectUserData(
    std::span<const BYTE> plain,
    const DataProtectionOptions& options = DefaultDataProtectionOptions());

// Opens a blob made by ProtectUserData. `plain` is filled only for kOk.
UnprotectResult UnprotectUserData(
    std::span<const BYTE> blob,
    std::vector<BYTE>* plain,
    const DataProtectionOptions& options = DefaultDataProtectionOptions());

// True when `blob` has the shape of one of our blobs (whatever its key).
bool IsProtectedBlob(std::span<const BYTE> blob);

// Ends every Secret Service call that is waiting (a prompt still open is dismissed) and makes none
// from now on: keys come from the key file alone, and blobs sealed under the keyring read as
// kKeyUnavailable. For the end of the process, so that no thread is left waiting for the user.
void EndSecretServiceCalls();
