// The trumpet (alt-account) store: every operation on the one account list of the client, kept as a
// JSON document in the key record "trumpet". Nothing is kept in memory between calls.
//
// Threads and processes: every operation that changes the list holds, from its load to its save,
// an exclusive lock that the other thread of the browser process, every renderer process and a
// page's whole-document write through SaveRecord("trumpet") also take; so no change is lost. Reads
// take no lock: writes replace the file atomically. Passwords are protected and opened (which may
// ask the desktop's keyring and wait for it) outside the lock, so a slow keyring holds up only the
// operation that needs it. Operations must not be called while the calling
// thread is inside another store operation (there are no callbacks, so this cannot happen by
// accident).
//
// How documents the store did not write are read is set down in trumpet_document.h.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelvo {

// One account. Texts are UTF-8; `password` is the plain password.
struct TrumpetAccount {
  int id = -1;
  std::string nickname;
  std::string account;   // Empty when the entry was never filled.
  std::string password;  // Empty when never filled or unavailable.
  bool auto_login = false;
  // The account's own sound is off (the client-wide mute still applies on top of it).
  bool muted = false;
  // The stored password is protected under a key that is not available here (or was altered), so
  // `password` is empty although one is stored.
  bool password_unavailable = false;
};

class TrumpetStore {
 public:
  // The parsed document, or nullopt when there is no list (missing, empty or unreadable record).
  static std::optional<nlohmann::json> LoadTrumpetList();
  // The id of an element of the list as every operation reads it (an integer, a number with a
  // fraction truncated toward zero, a boolean as 0 or 1); nullopt when the element is no entry.
  static std::optional<int> EntryId(const nlohmann::json& element);
  // Writes the whole document (compact, members in byte order) under the lock; the write's result.
  static bool SaveTrumpetList(const nlohmann::json& document);

  // Largest id plus one, at least 1; -1 when no new id can be made (or the record could not be
  // read).
  static int NextTrumpetId();
  // "小号N" for the smallest N >= 1 no entry is named.
  static std::string DefaultTrumpetNickname();
  // Appends {"auto_login":false,"id":id,"nickname":DefaultTrumpetNickname()}; false for id -1, an
  // id that an entry already has (another operation may have taken it since NextTrumpetId), or a
  // failed write.
  static bool AppendDefaultTrumpet(int id);
  // The same with the next id, chosen under the same lock as the append, so that it cannot be
  // taken in between. The new entry's id; -1 when nothing was appended.
  static int AppendNewDefaultTrumpet();
  // With no list, writes the five default entries 1 to 5 (小号1 to 小号5).
  static void SeedTrumpetList();

  // The entries in list order without their passwords (for listings; FindTrumpet gives those).
  static std::vector<TrumpetAccount> ListTrumpets();
  // The first entry with this id, its password unprotected.
  static std::optional<TrumpetAccount> FindTrumpet(int id);
  // Sets the four members of the entry with this id, or appends a new entry with a new id. The id
  // under which the entry is stored; -1 when nothing could be stored (no new id, the password could
  // not be protected, or the write failed).
  static int SaveTrumpetEdit(int id,
                             std::u16string_view nickname,
                             std::u16string_view account,
                             std::u16string_view password,
                             bool auto_login);
  // Sets the account's own sound switch; true when the entry exists and the list was written. Its
  // other members, known or not, stay as they are.
  static bool SetTrumpetMuted(int id, bool muted);
  // Erases the first entry with this id; true when one was erased and the list was written.
  static bool RemoveTrumpet(int id);
  // Swaps the positions of the entries a and b; true when both exist and the list was written.
  static bool SwapTrumpets(int a, int b);
  // Records the account the lobby page logged in with (UTF-8 texts) and answers the id of the
  // entry that holds it; -1 when nothing could be stored.
  static int RecordPrimaryTrumpet(const std::string& account,
                                  const std::string& password,
                                  bool auto_login);
  // {"auto_login":..,"id":..,"password":..,"username":..} of the first entry, or "null".
  static std::string GetPrimaryTrumpet();
};

// SeedTrumpetList with its write on a thread of its own. The write waits for the disk (the list is
// flushed before it takes the record's name), which a window thread should not. The store's lock
// is taken and the record looked at on the calling thread; the lock then stays held until the list
// is on disk (or its write failed), so every other operation of any thread or process that would
// change the list waits for the seed and finds it. Readers see no list until it has landed, as
// before any seed.
class TrumpetSeed {
 public:
  // `landed` runs on the seed's thread once the write ended, whatever its outcome (not when
  // nothing was to be written).
  explicit TrumpetSeed(std::function<void()> landed);
  // Waits for the write.
  ~TrumpetSeed();
  TrumpetSeed(const TrumpetSeed&) = delete;
  TrumpetSeed& operator=(const TrumpetSeed&) = delete;

  // False when there was a list already, or the record could not be looked at: nothing is
  // written, and `landed` never runs.
  bool started() const { return thread_.joinable() || waited_; }
  // The ids of the entries being written, in list order (empty when not started).
  const std::vector<int>& ids() const { return ids_; }
  // Waits for the write; true once the list is on disk.
  bool Wait();

 private:
  struct Pending;
  std::vector<int> ids_;
  std::thread thread_;
  bool waited_ = false;
  bool saved_ = false;
};

}  // namespace kelvo
