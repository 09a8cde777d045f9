/*
 * Seals byte blobs with AES-256-GCM and opens them again, after getting the key from the desktop
 * keyring through libsecret or from a key file. Sealing tries the keyring first and falls back to
 * the file; the source and the key's id go into the blob header, and opening follows that header
 * with no fallback to the other source. Keyring calls share one process-wide session, which holds
 * the cancellable, the remembered refusal and the mutex that keeps two threads from prompting at
 * once. Keys travel as text in both stores and are parsed into a type that wipes itself. A blob
 * must pass the shape check before its fields are read or it is decrypted.
 */
#include "platform/win/files/data_protection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <libsecret/secret.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/win/files/atomic_file.h"
#include "platform/win/files/lazy_crypto.h"
#include "platform/win/system/internal/config_folder.h"
#include "platform/win/system/known_folders.h"

namespace {

constexpr std::array<BYTE, 4> kMagic = {'K', 'V', 'D', 'P'};
constexpr BYTE kVersion = 1;
constexpr BYTE kSourceKeyFile = 1;
constexpr BYTE kSourceSecretService = 2;
constexpr std::size_t kKeyIdSize = 16;
constexpr std::size_t kKeySize = 32;
// 12 bytes is OpenSSL's default IV length for GCM, which is why neither Seal nor Open sets a
// length on the context. Another size here would need that extra call.
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
// 4 magic bytes + version + source + 16 id bytes = 22. Seal and Open pass exactly these bytes as
// additional authenticated data, so changing the layout makes existing blobs unreadable.
constexpr std::size_t kHeaderSize = kMagic.size() + 2 + kKeyIdSize;
// 22 + 12 + 16 = 50 bytes, the size of a blob that seals empty data. Anything shorter cannot hold
// all the fixed fields.
constexpr std::size_t kMinBlobSize = kHeaderSize + kNonceSize + kTagSize;
constexpr char kKeyFileTag[] = "KVDPKEY1";

// Key material, wiped when it goes.
struct Key {
  std::array<BYTE, kKeyIdSize> id{};
  std::array<BYTE, kKeySize> bytes{};
  BYTE source = kSourceKeyFile;
  Key() = default;
  // Declaring the copies and the destructor leaves no implicit move, so moving a Key copies it.
  // Each object then wipes its own bytes when it is destroyed.
  Key(const Key&) = default;
  Key& operator=(const Key&) = default;
  // explicit_bzero is not optimised away, as a plain memset before the end of an object's life may
  // be. The id is not wiped: it stands in the clear in each blob.
  ~Key() { explicit_bzero(bytes.data(), bytes.size()); }
};

// Two lowercase digits per byte, high half first: 0x3f gives "3f". The case matters, because
// FromHex takes lowercase only and the keyring finds a key by this exact text of its id.
std::string ToHex(std::span<const BYTE> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (BYTE b : bytes) {
    text.push_back(kDigits[b >> 4U]);
    text.push_back(kDigits[b & 0xFU]);
  }
  return text;
}

// Strict reverse of ToHex: the text must be exactly twice as long as `out`, and "2f" gives 2 * 16
// + 15 = 47. On a bad digit `out` may already be partly filled, so a caller must drop it on false.
bool FromHex(std::string_view text, std::span<BYTE> out) {
  if (text.size() != out.size() * 2) {
    return false;
  }
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') {
      return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
      return c - 'a' + 10;
    }
    return -1;
  };
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int hi = digit(text[2 * i]);
    const int lo = digit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) {
      return false;
    }
    out[i] = static_cast<BYTE>(hi * 16 + lo);
  }
  return true;
}

// "KVDPKEY1 <id hex> <key hex>" - the form of a key in the key file and in the keyring.
std::string SerializeKey(const Key& key) {
  return std::string(kKeyFileTag) + " " + ToHex(key.id) + " " + ToHex(key.bytes) + "\n";
}

std::optional<Key> ParseKey(std::string_view text, BYTE source) {
  const std::size_t tag = std::strlen(kKeyFileTag);
  // At least 8 + 2 + 32 + 64 = 106 characters, which makes the fixed offsets below valid. Text
  // after that, such as the newline SerializeKey adds, is ignored.
  if (text.size() < tag + 2 + kKeyIdSize * 2 + kKeySize * 2 || text.substr(0, tag) != kKeyFileTag) {
    return std::nullopt;
  }
  Key key;
  key.source = source;
  // What remains is 32 id digits, a space at index 32 and 64 key digits from index 33.
  text.remove_prefix(tag + 1);
  if (!FromHex(text.substr(0, kKeyIdSize * 2), key.id) || text[kKeyIdSize * 2] != ' ' ||
      !FromHex(text.substr(kKeyIdSize * 2 + 1, kKeySize * 2), key.bytes)) {
    return std::nullopt;
  }
  return key;
}

// Id and key bytes are both random. Gives nullopt when the crypto library is not to be had or its
// generator fails, so a partly filled key never gets out.
std::optional<Key> NewKey(BYTE source) {
  Key key;
  key.source = source;
  const auto* crypto = kelvo::win::internal::Crypto();
  if (crypto == nullptr ||
      crypto->RAND_bytes(key.id.data(), static_cast<int>(key.id.size())) != 1 ||
      crypto->RAND_bytes(key.bytes.data(), static_cast<int>(key.bytes.size())) != 1) {
    return std::nullopt;
  }
  return key;
}

// --- Key file ---

std::optional<Key> ReadKeyFile(const std::string& path) {
  std::optional<std::string> text = ReadWholeFile(path, 4096);
  std::optional<Key> key = text ? ParseKey(*text, kSourceKeyFile) : std::nullopt;
  // The file's text holds the key in hex, so this copy is wiped too, whether or not it parsed.
  if (text) {
    explicit_bzero(text->data(), text->size());
  }
  return key;
}

std::optional<Key> ReadOrCreateKeyFile(const std::string& path) {
  if (std::optional<Key> key = ReadKeyFile(path)) {
    return key;
  }
  const std::size_t slash = path.rfind('/');
  // The path needs a folder part; a bare file name gives nullopt. The folders are asked for with
  // mode 0700, so that they are private to the user.
  if (slash == std::string::npos || !kelvo::win::MakeFolders(path.substr(0, slash), 0700)) {
    return std::nullopt;
  }
  std::optional<Key> key = NewKey(kSourceKeyFile);
  if (!key) {
    return std::nullopt;
  }
  // Write a private temporary file, then link it into place: link never replaces, so of two
  // processes creating a key at once exactly one wins and the other reads the winner's key.
  std::string temp = path + ".XXXXXX";
  // mkostemp replaces the X's in `temp` itself and creates the file with mode 0600, so the key is
  // not readable by other users at any moment.
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    return std::nullopt;
  }
  std::string text = SerializeKey(*key);
  // A short write counts as failure. The data is synced before the file gets its final name, so a
  // crash should not leave an empty or partial key under that name.
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                       fsync(fd) == 0 && GiveToDesktopUser(fd);
  explicit_bzero(text.data(), text.size());
  close(fd);
  const bool linked = written && link(temp.c_str(), path.c_str()) == 0;
  // The temporary name goes in either case; after a successful link the file lives on under
  // `path`.
  unlink(temp.c_str());
  if (linked) {
    return key;
  }
  // Reached when writing or linking failed. If another process won, this gives its key. If a file
  // is there that does not parse, link refused to replace it and the result is nullopt: an
  // existing file is never overwritten.
  return ReadKeyFile(path);
}

// --- Secret Service ---

const SecretSchema* KeySchema() {
  // Static because libsecret is handed a pointer to it. The entry with a null name ends the
  // attribute list. With SECRET_SCHEMA_NONE the schema's name takes part in matching, so renaming
  // it would hide keys already stored.
  static const SecretSchema schema = {"org.kelvo.DataProtection",
                                      SECRET_SCHEMA_NONE,
                                      {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"key-id", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

// A cheap guess that makes no bus call: the bus address is set, or the usual socket exists at
// $XDG_RUNTIME_DIR/bus. A true result does not promise that a keyring answers; LookUpSecretKey
// finds that out.
bool SecretServiceUsable(const DataProtectionOptions& options) {
  if (!options.use_secret_service || FindDesktopUser()) {
    return false;
  }
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) {
    return true;
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  return runtime != nullptr && stat((std::string(runtime) + "/bus").c_str(), &st) == 0;
}

struct ErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};

// What the desktop's keyring said in this run. A keyring that refused us once (the user cancelled
// its "new keyring" or unlock prompt, or it could not ask) is asked nothing that may prompt again
// while the same daemon answers, so its prompt is not shown at every save or read: new keys go to
// the key file, and keys it keeps locked read as unavailable.
// Every call takes one cancellable, so that the calls still waiting for the user end when the
// client does.
class SecretServiceSession {
 public:
  static SecretServiceSession& Get() {
    static SecretServiceSession session;
    return session;
  }

  GCancellable* cancellable() const { return cancellable_; }
  // Held around every keyring call that may ask the user: two threads asking at once would put
  // up two prompts, and the user who cancels the first would still have the second; the one after
  // a refusal sees it and asks nothing.
  std::mutex& asking() { return asking_; }
  // Nothing resets the cancellable, so once ended the session stays ended for the rest of the
  // process.
  bool ended() const { return g_cancellable_is_cancelled(cancellable_) != FALSE; }
  // Takes no mutex on purpose: the thread waiting for the user holds asking(), and locking it here
  // would wait for the very call that is to be ended.
  void End() { g_cancellable_cancel(cancellable_); }

  bool Refused() {
    // Asked before the lock is taken, because reaching the service may block; mutex_ guards only
    // refused_by_. A refusal noted for owner ":1.42" no longer counts once a restarted daemon
    // answers as ":1.57".
    const std::string owner = CurrentOwner();
    std::lock_guard<std::mutex> hold(mutex_);
    return !refused_by_.empty() && owner == refused_by_;
  }
  void NoteRefused() {
    std::string owner = CurrentOwner();
    std::lock_guard<std::mutex> hold(mutex_);
    refused_by_ = owner.empty() ? std::string("?") : std::move(owner);
  }

 private:
  SecretServiceSession() : cancellable_(g_cancellable_new()) {}
  ~SecretServiceSession() { g_object_unref(cancellable_); }
  SecretServiceSession(const SecretServiceSession&) = delete;
  SecretServiceSession& operator=(const SecretServiceSession&) = delete;

  // The unique bus name of the daemon that answers now; a restarted keyring is a new one. Only the
  // connection libsecret already has is looked at: no call is made for it.
  static std::string CurrentOwner() {
    SecretService* service =
        secret_service_get_sync(SECRET_SERVICE_NONE, SessionCancellable(), nullptr);
    if (service == nullptr) {
      return {};
    }
    gchar* owner = g_dbus_proxy_get_name_owner(G_DBUS_PROXY(service));
    std::string text = owner != nullptr ? owner : "";
    g_free(owner);
    g_object_unref(service);
    return text;
  }
  static GCancellable* SessionCancellable() { return Get().cancellable_; }

  GCancellable* cancellable_;
  // Separate from asking_, since Refused and NoteRefused are called while asking_ is held and a
  // std::mutex cannot be locked twice by one thread.
  std::mutex mutex_;
  std::mutex asking_;
  std::string refused_by_;
};

struct ObjectDeleter {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct TableDeleter {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
// The search hands over both the list and a reference to each item, so both are released. An empty
// result is a null list, for which unique_ptr does not call the deleter.
struct ItemsDeleter {
  void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
struct ValueDeleter {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};

// Looks up a key in the keyring; `key_id` empty means any of ours. `reachable` tells whether the
// Secret Service answered at all. A key kept in a locked keyring is unlocked first, which may ask
// the user; one still locked afterwards was refused, and the keyring is not asked again.
std::optional<Key> LookUpSecretKey(const std::string& key_id, bool* reachable) {
  *reachable = false;
  SecretServiceSession& session = SecretServiceSession::Get();
  if (session.ended()) {
    return std::nullopt;
  }
  GError* raw_error = nullptr;
  std::unique_ptr<SecretService, ObjectDeleter> service(
      secret_service_get_sync(SECRET_SERVICE_NONE, session.cancellable(), &raw_error));
  std::unique_ptr<GError, ErrorDeleter> error(raw_error);
  if (!service) {
    return std::nullopt;
  }
  // The table is made without destroy functions and only borrows its strings, so `key_id` has to
  // outlive the search.
  std::unique_ptr<GHashTable, TableDeleter> attributes(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(attributes.get(), const_cast<char*>("purpose"),
                      const_cast<char*>("data-protection"));
  if (!key_id.empty()) {
    g_hash_table_insert(attributes.get(), const_cast<char*>("key-id"),
                        const_cast<char*>(key_id.c_str()));
  }
  // Read before the search, since it decides both whether this search may prompt and how a locked
  // result is judged afterwards.
  const bool may_unlock = !session.Refused();
  const auto flags = static_cast<SecretSearchFlags>(
      SECRET_SEARCH_LOAD_SECRETS | (may_unlock ? SECRET_SEARCH_UNLOCK : SECRET_SEARCH_NONE));
  raw_error = nullptr;
  std::unique_ptr<GList, ItemsDeleter> items(secret_service_search_sync(
      service.get(), KeySchema(), attributes.get(), flags, session.cancellable(), &raw_error));
  error.reset(raw_error);
  *reachable = !error;
  std::optional<Key> key;
  bool still_locked = false;
  for (GList* entry = items.get(); entry != nullptr && !key; entry = entry->next) {
    SecretItem* item = SECRET_ITEM(entry->data);
    if (secret_item_get_locked(item)) {
      // A locked item has no secret to read. It is remembered so that "there but locked" can be
      // told from "not there".
      still_locked = true;
      continue;
    }
    std::unique_ptr<SecretValue, ValueDeleter> value(secret_item_get_secret(item));
    // Null when the secret was not loaded or is not plain text; such an item is passed over, as is
    // one that does not parse.
    const gchar* text = value ? secret_value_get_text(value.get()) : nullptr;
    if (text != nullptr) {
      key = ParseKey(text, kSourceSecretService);
    }
  }
  // A locked item means a refusal only if this search was allowed to unlock. A search cut short by
  // End() says nothing about the user's wishes and is not noted.
  if (!key && still_locked && may_unlock && !session.ended()) {
    session.NoteRefused();
  }
  return key;
}

// Reuses a key of ours that the keyring already has, and makes one only if the search succeeded
// without finding any. The caller must hold asking(), because both the search and the store may
// prompt. On nullopt ProtectUserData goes on to the key file.
std::optional<Key> ReadOrCreateSecretKey() {
  bool reachable = false;
  if (std::optional<Key> key = LookUpSecretKey({}, &reachable)) {
    return key;
  }
  SecretServiceSession& session = SecretServiceSession::Get();
  // Refused is asked again because the lookup just above may have noted a refusal. Without this
  // the user who cancelled the unlock would at once be prompted to store a new key.
  if (!reachable || session.Refused()) {
    return std::nullopt;
  }
  std::optional<Key> key = NewKey(kSourceSecretService);
  if (!key) {
    return std::nullopt;
  }
  std::string text = SerializeKey(*key);
  const std::string id = ToHex(key->id);
  GError* raw_error = nullptr;
  // Each key is its own item, found by its id: a key made concurrently elsewhere stays readable.
  // With no default keyring yet this waits for the user to answer the keyring's prompt.
  const gboolean stored = secret_password_store_sync(
      KeySchema(), SECRET_COLLECTION_DEFAULT, "Kelvo data protection key", text.c_str(),
      session.cancellable(), &raw_error, "purpose", "data-protection", "key-id", id.c_str(),
      nullptr);
  std::unique_ptr<GError, ErrorDeleter> error(raw_error);
  explicit_bzero(text.data(), text.size());
  if (!stored) {
    // A store that fails because the process is ending is not a refusal; any other failure is
    // taken as one.
    if (!session.ended()) {
      session.NoteRefused();
    }
    return std::nullopt;
  }
  return key;
}

// --- AES-256-GCM ---

// Made only where Crypto() answered.
struct CipherDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const {
    kelvo::win::internal::Crypto()->EVP_CIPHER_CTX_free(ctx);
  }
};
using CipherPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter>;

// Layout by offset: header 0-21, nonce 22-33, ciphertext from 34, then the tag. Three plain bytes
// give a 53-byte blob with ciphertext at 34-36 and the tag at 37-52. GCM does not pad, so the
// ciphertext is as long as the input.
std::optional<std::vector<BYTE>> Seal(const Key& key, std::span<const BYTE> plain) {
  std::vector<BYTE> blob(kMinBlobSize + plain.size());
  std::copy(kMagic.begin(), kMagic.end(), blob.begin());
  blob[kMagic.size()] = kVersion;
  blob[kMagic.size() + 1] = key.source;
  std::copy(key.id.begin(), key.id.end(), blob.begin() + kMagic.size() + 2);
  BYTE* nonce = blob.data() + kHeaderSize;
  const auto* crypto = kelvo::win::internal::Crypto();
  // A fresh nonce for every blob. The key is long-lived, and GCM loses both secrecy and
  // authenticity if a nonce repeats under one key.
  if (crypto == nullptr || crypto->RAND_bytes(nonce, static_cast<int>(kNonceSize)) != 1) {
    return std::nullopt;
  }
  CipherPtr ctx(crypto->EVP_CIPHER_CTX_new());
  int length = 0;
  // The size limit lies just under the largest int and is tested before the casts to int below.
  // The update with a null output encrypts nothing: it feeds the header in as authenticated data
  // and has to come before the plaintext.
  if (!ctx || plain.size() > 0x7FFFFFF0U ||
      crypto->EVP_EncryptInit_ex(ctx.get(), crypto->EVP_aes_256_gcm(), nullptr, key.bytes.data(),
                                 nonce) != 1 ||
      crypto->EVP_EncryptUpdate(ctx.get(), nullptr, &length, blob.data(),
                                static_cast<int>(kHeaderSize)) != 1) {
    return std::nullopt;
  }
  const std::size_t start = kHeaderSize + kNonceSize;
  // Empty input skips the update, as its data pointer may be null. Final adds no bytes in GCM but
  // must run before the tag can be fetched, so pointing it at the tag's place is harmless.
  if ((!plain.empty() &&
       crypto->EVP_EncryptUpdate(ctx.get(), blob.data() + start, &length, plain.data(),
                                 static_cast<int>(plain.size())) != 1) ||
      crypto->EVP_EncryptFinal_ex(ctx.get(), blob.data() + start + plain.size(), &length) != 1 ||
      crypto->EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                                  blob.data() + start + plain.size()) != 1) {
    return std::nullopt;
  }
  return blob;
}

// The blob must have passed IsProtectedBlob: below 50 bytes the subtraction for `cipher_size`
// would wrap around. A 53-byte blob gives 3. `plain` is written only on success.
bool Open(const Key& key, std::span<const BYTE> blob, std::vector<BYTE>* plain) {
  const BYTE* nonce = blob.data() + kHeaderSize;
  const BYTE* cipher = nonce + kNonceSize;
  const std::size_t cipher_size = blob.size() - kMinBlobSize;
  std::array<BYTE, kTagSize> tag{};
  // Copied because the control call takes a non-const pointer and `blob` is read-only.
  std::memcpy(tag.data(), blob.data() + blob.size() - kTagSize, kTagSize);
  const auto* crypto = kelvo::win::internal::Crypto();
  if (crypto == nullptr) {
    return false;
  }
  CipherPtr ctx(crypto->EVP_CIPHER_CTX_new());
  // The 16 spare bytes also keep the buffer non-empty when the sealed data was empty; the resize
  // at the end cuts them off.
  std::vector<BYTE> out(cipher_size + 16);
  int length = 0;
  int final_length = 0;
  // The order is fixed: header, ciphertext, expected tag, final. Final is where the tag is
  // compared, so success of the updates proves nothing about the data.
  if (!ctx || cipher_size > 0x7FFFFFF0U ||
      crypto->EVP_DecryptInit_ex(ctx.get(), crypto->EVP_aes_256_gcm(), nullptr, key.bytes.data(),
                                 nonce) != 1 ||
      crypto->EVP_DecryptUpdate(ctx.get(), nullptr, &length, blob.data(),
                                static_cast<int>(kHeaderSize)) != 1 ||
      crypto->EVP_DecryptUpdate(ctx.get(), out.data(), &length, cipher,
                                static_cast<int>(cipher_size)) != 1 ||
      crypto->EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                                  tag.data()) != 1 ||
      crypto->EVP_DecryptFinal_ex(ctx.get(), out.data() + length, &final_length) != 1) {
    // The update has already written decrypted bytes that were not authenticated, so they are
    // wiped and not handed out.
    explicit_bzero(out.data(), out.size());
    return false;
  }
  out.resize(static_cast<std::size_t>(length + final_length));
  *plain = std::move(out);
  return true;
}

}  // namespace

DataProtectionOptions DefaultDataProtectionOptions() {
  DataProtectionOptions options;
  const std::string config = kelvo::win::UserConfigFolder();
  // With no config folder `key_file` stays empty, which the functions below take as "no key file":
  // the keyring is then the one possible source.
  if (!config.empty()) {
    options.key_file = config + "/kelvo/data-protection.key";
  }
  return options;
}

bool IsProtectedBlob(std::span<const BYTE> blob) {
  // The size test comes first and makes the fixed offsets after it valid. The tag is not checked
  // here, so a blob that passes may still fail to open.
  return blob.size() >= kMinBlobSize && std::equal(kMagic.begin(), kMagic.end(), blob.begin()) &&
         blob[kMagic.size()] == kVersion &&
         (blob[kMagic.size() + 1] == kSourceKeyFile ||
          blob[kMagic.size() + 1] == kSourceSecretService);
}

std::optional<std::vector<BYTE>> ProtectUserData(std::span<const BYTE> plain,
                                                 const DataProtectionOptions& options) {
  std::optional<Key> key;
  if (SecretServiceUsable(options)) {
    // Held across search and store together, so a second thread finds the key the first one made.
    // It is released before the key file is touched.
    std::lock_guard<std::mutex> asking(SecretServiceSession::Get().asking());
    key = ReadOrCreateSecretKey();
  }
  if (!key && !options.key_file.empty()) {
    key = ReadOrCreateKeyFile(options.key_file);
  }
  if (!key) {
    return std::nullopt;
  }
  return Seal(*key, plain);
}

UnprotectResult UnprotectUserData(std::span<const BYTE> blob,
                                  std::vector<BYTE>* plain,
                                  const DataProtectionOptions& options) {
  if (!IsProtectedBlob(blob)) {
    return UnprotectResult::kNotProtected;
  }
  // The key is looked for only where the header says it came from. Blobs of both kinds can exist
  // side by side, for example after a refusal sent new keys to the file.
  const BYTE source = blob[kMagic.size() + 1];
  const std::span<const BYTE> id = blob.subspan(kMagic.size() + 2, kKeyIdSize);
  std::optional<Key> key;
  if (source == kSourceKeyFile) {
    if (!options.key_file.empty()) {
      key = ReadKeyFile(options.key_file);
    }
  } else if (SecretServiceUsable(options)) {
    bool reachable = false;
    std::lock_guard<std::mutex> asking(SecretServiceSession::Get().asking());
    key = LookUpSecretKey(ToHex(id), &reachable);
  }
  // The key file may by now hold another key than the one that sealed this blob. Comparing ids
  // reports that as an unavailable key; without it the decryption would fail and the blob would be
  // called damaged.
  if (!key || !std::equal(id.begin(), id.end(), key->id.begin())) {
    return UnprotectResult::kKeyUnavailable;
  }
  std::vector<BYTE> out;
  if (!Open(*key, blob, &out)) {
    return UnprotectResult::kDamaged;
  }
  // A null `plain` is allowed and makes the call a pure check that the blob can be opened.
  if (plain != nullptr) {
    *plain = std::move(out);
  }
  return UnprotectResult::kOk;
}

void EndSecretServiceCalls() {
  SecretServiceSession::Get().End();
}
