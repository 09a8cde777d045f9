#include "src/data/trumpet_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/win/files/atomic_file.h"
#include "platform/win/files/file_lock.h"
#include "platform/win/text/code_page.h"
#include "src/data/data_directory.h"
#include "src/data/record_file.h"
#include "src/data/trumpet_document.h"
#include "src/data/trumpet_password.h"

namespace kelvo {

namespace {

using nlohmann::json;

constexpr int kSeedCount = 5;
constexpr char kUnreadableSuffix[] = ":unreadable";
// Documents kept aside beyond this many make writers fail rather than search on.
constexpr int kMaxKeptAside = 10000;

// `bytes`, when given, receives the size of the text read (0 when none was).
TrumpetDocument ReadDocument(std::size_t* bytes = nullptr) {
  ReadFailure failure = ReadFailure::kNone;
  std::optional<std::string> text =
      ReadRecordFile(RecordFolder(), kTrumpetKey, kMaxTrumpetReadBytes, &failure);
  if (bytes != nullptr) {
    *bytes = text ? text->size() : 0;
  }
  if (text) {
    return ParseTrumpetDocument(*text);
  }
  TrumpetDocument doc;
  switch (failure) {
    case ReadFailure::kNotRegularFile:
      doc.state = TrumpetDocumentState::kUnreadable;  // What is there is no document of ours.
      break;
    case ReadFailure::kTooLarge:
      // Too large to look at is not the same as broken: it may be a list, and nobody may set it
      // aside for a new one.
    case ReadFailure::kReadError:
      doc.state = TrumpetDocumentState::kReadFailed;  // What is there is unknown.
      break;
    case ReadFailure::kNone:
    case ReadFailure::kMissing:
      break;
  }
  return doc;
}

// A load-change-save under the store's lock. `change` edits the list and says whether to write
// it; the document it is given is always an array (rule 6 of trumpet_document.h). A record that
// could not be read (rule 6a) makes the whole operation fail.
class Transaction {
 public:
  Transaction()
      : folder_(RecordFolder()), ensured_(EnsureDirectory(folder_)), lock_(TrumpetLockPath()) {
    if (!lock_.held()) {
      return;
    }
    doc_ = ReadDocument(&read_bytes_);
  }

  [[nodiscard]] bool ok() const {
    return ensured_ && lock_.held() && doc_.state != TrumpetDocumentState::kReadFailed;
  }
  [[nodiscard]] bool had_list() const { return doc_.state == TrumpetDocumentState::kList; }
  json& list() { return doc_.list; }

  bool Save() {
    if (!ok()) {
      return false;
    }
    if (doc_.state == TrumpetDocumentState::kUnreadable) {
      return SaveOverUnreadable();
    }
    return Write();
  }

 private:
  bool Write() {
    const std::string text = SerializeTrumpetDocument(doc_.list);
    // Readers take more than this, but the store never makes a list grow past it (rule 2).
    if (text.size() > kMaxTrumpetDocumentBytes && text.size() > read_bytes_) {
      return false;
    }
    return WriteRecordFile(folder_, kTrumpetKey, text);
  }

  // Keeps what we could not read, whole and under a name of its own, before the new list takes
  // its place. Anything but a folder is linked to that name, so the record holds the old document
  // until the new one replaces it; a folder cannot be replaced by a file, so it is moved there,
  // and moved back when the write fails. Every writer holds the lock, so a name found free stays
  // free.
  bool SaveOverUnreadable() {
    const std::string record = folder_ + "/" + kTrumpetKey;
    struct stat st {};
    if (lstat(record.c_str(), &st) != 0) {
      // Removed from outside since it was read: nothing left to keep.
      return errno == ENOENT && Write();
    }
    bool link_it = !S_ISDIR(st.st_mode);
    for (int n = 1; n <= kMaxKeptAside; ++n) {
      const std::string aside =
          record + kUnreadableSuffix + (n == 1 ? std::string() : "." + std::to_string(n));
      if (link_it) {
        if (link(record.c_str(), aside.c_str()) == 0) {
          if (Write()) {
            return true;
          }
          unlink(aside.c_str());  // The record still holds it.
          return false;
        }
        if (errno == EEXIST) {
          continue;
        }
        link_it = false;  // A file system without hard links: move it instead.
      }
      struct stat taken {};
      if (lstat(aside.c_str(), &taken) == 0) {
        continue;
      }
      if (errno != ENOENT || std::rename(record.c_str(), aside.c_str()) != 0) {
        return false;
      }
      if (Write()) {
        return true;
      }
      std::rename(aside.c_str(), record.c_str());
      return false;
    }
    return false;
  }

  std::string folder_;
  bool ensured_;
  FileLock lock_;
  TrumpetDocument doc_;
  std::size_t read_bytes_ = 0;
};

json DefaultEntry(int id, const json& list) {
  return json{{"auto_login", false}, {"id", id}, {"nickname", DefaultTrumpetNicknameOf(list)}};
}

std::string ToUtf8(std::u16string_view text) {
  return WideToMultiByte(CP_UTF8, text);
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

TrumpetAccount AccountOf(const json& entry, bool with_password) {
  TrumpetAccount account;
  account.id = ReadTrumpetId(entry).value_or(-1);
  account.nickname = ReadTrumpetText(entry, "nickname").value_or("");
  account.account = ReadTrumpetText(entry, "account").value_or("");
  account.auto_login = ReadTrumpetAutoLogin(entry);
  account.muted = ReadTrumpetFlag(entry, "muted");
  if (with_password) {
    if (std::optional<std::string> stored = ReadTrumpetText(entry, "password")) {
      UnprotectedPassword password = UnprotectPassword(*stored);
      account.password = std::move(password.plain);
      account.password_unavailable = password.unavailable;
    }
  }
  return account;
}

// The first entry whose account equals `account` ignoring ASCII case, or null.
json* FindAccountEntry(json& list, const std::string& account) {
  for (json& element : list) {
    const std::optional<std::string> stored = ReadTrumpetText(element, "account");
    if (ReadTrumpetId(element) && stored && EqualsIgnoringAsciiCase(*stored, account)) {
      return &element;
    }
  }
  return nullptr;
}

// What RecordPrimaryTrumpet needs from the keyring. A keyring call can wait for long (a slow bus,
// an unlock prompt), so it is made before the store's lock is taken, on a list read without it.
struct PrimaryLoginKeys {
  // The stored password text of the matching entry as read, and whether it opens to the password.
  std::optional<std::string> stored;
  bool stored_matches = false;
  // The password protected; only when the read says it will be stored (or when forced).
  std::optional<std::string> protected_password;
};

PrimaryLoginKeys PreparePrimaryLogin(const std::string& account,
                                     const std::string& password,
                                     bool auto_login,
                                     bool force_protect) {
  PrimaryLoginKeys keys;
  TrumpetDocument doc = ReadDocument();
  bool unchanged = false;
  if (const json* match = FindAccountEntry(doc.list, account)) {
    keys.stored = ReadTrumpetText(*match, "password");
    if (keys.stored) {
      const UnprotectedPassword stored = UnprotectPassword(*keys.stored);
      keys.stored_matches = !stored.unavailable && stored.plain == password;
    } else {
      keys.stored_matches = password.empty();  // No password reads as an empty one.
    }
    unchanged = keys.stored_matches && match->contains("auto_login") &&
                (*match)["auto_login"] == json(auto_login);
  }
  if (force_protect || !unchanged) {
    keys.protected_password = ProtectPassword(password);
  }
  return keys;
}

}  // namespace

std::optional<json> TrumpetStore::LoadTrumpetList() {
  TrumpetDocument doc = ReadDocument();
  if (doc.state != TrumpetDocumentState::kList) {
    return std::nullopt;
  }
  return std::move(doc.list);
}

std::optional<int> TrumpetStore::EntryId(const json& element) {
  return ReadTrumpetId(element);
}

bool TrumpetStore::SaveTrumpetList(const json& document) {
  const std::string folder = RecordFolder();
  EnsureDirectory(folder);
  FileLock lock(TrumpetLockPath());
  return lock.held() && WriteRecordFile(folder, kTrumpetKey, SerializeTrumpetDocument(document));
}

int TrumpetStore::NextTrumpetId() {
  const TrumpetDocument doc = ReadDocument();
  return doc.state == TrumpetDocumentState::kReadFailed ? -1 : NextTrumpetIdOf(doc.list);
}

std::string TrumpetStore::DefaultTrumpetNickname() {
  return DefaultTrumpetNicknameOf(ReadDocument().list);
}

bool TrumpetStore::AppendDefaultTrumpet(int id) {
  if (id == -1) {
    return false;  // -1 means "no account" everywhere.
  }
  Transaction tx;
  // An id taken since the caller chose it (a login recorded in between) would give two accounts
  // one id and one cache folder.
  if (!tx.ok() || FindTrumpetEntry(tx.list(), id) != nullptr) {
    return false;
  }
  tx.list().push_back(DefaultEntry(id, tx.list()));
  return tx.Save();
}

int TrumpetStore::AppendNewDefaultTrumpet() {
  Transaction tx;
  if (!tx.ok()) {
    return -1;
  }
  const int id = NextTrumpetIdOf(tx.list());
  if (id == -1) {
    return -1;
  }
  tx.list().push_back(DefaultEntry(id, tx.list()));
  return tx.Save() ? id : -1;
}

namespace {

// Adds the five default entries to a transaction that found no list.
void AddSeedEntries(Transaction& tx) {
  for (int i = 0; i < kSeedCount; ++i) {
    tx.list().push_back(DefaultEntry(NextTrumpetIdOf(tx.list()), tx.list()));
  }
}

}  // namespace

void TrumpetStore::SeedTrumpetList() {
  Transaction tx;
  if (!tx.ok() || tx.had_list()) {
    return;
  }
  AddSeedEntries(tx);
  tx.Save();
}

struct TrumpetSeed::Pending {
  Transaction tx;
};

TrumpetSeed::TrumpetSeed(std::function<void()> landed) {
  auto pending = std::make_unique<Pending>();
  if (!pending->tx.ok() || pending->tx.had_list()) {
    return;
  }
  AddSeedEntries(pending->tx);
  for (const json& entry : pending->tx.list()) {
    ids_.push_back(ReadTrumpetId(entry).value_or(-1));
  }
  // The transaction, and with it the lock, goes to the thread and ends there after the write.
  thread_ = std::thread([this, pending = std::move(pending), landed = std::move(landed)]() mutable {
    saved_ = pending->tx.Save();
    pending.reset();
    if (landed) {
      landed();
    }
  });
}

TrumpetSeed::~TrumpetSeed() {
  Wait();
}

bool TrumpetSeed::Wait() {
  if (thread_.joinable()) {
    thread_.join();
    waited_ = true;
  }
  return saved_;
}

std::vector<TrumpetAccount> TrumpetStore::ListTrumpets() {
  std::vector<TrumpetAccount> accounts;
  for (const json& element : ReadDocument().list) {
    if (ReadTrumpetId(element)) {
      accounts.push_back(AccountOf(element, /*with_password=*/false));
    }
  }
  return accounts;
}

std::optional<TrumpetAccount> TrumpetStore::FindTrumpet(int id) {
  TrumpetDocument doc = ReadDocument();
  const json* entry = FindTrumpetEntry(doc.list, id);
  if (entry == nullptr) {
    return std::nullopt;
  }
  return AccountOf(*entry, /*with_password=*/true);
}

int TrumpetStore::SaveTrumpetEdit(int id,
                                  std::u16string_view nickname,
                                  std::u16string_view account,
                                  std::u16string_view password,
                                  bool auto_login) {
  std::optional<std::string> protected_password = ProtectPassword(ToUtf8(password));
  if (!protected_password) {
    return -1;
  }
  Transaction tx;
  if (!tx.ok()) {
    return -1;
  }
  json* entry = FindTrumpetEntry(tx.list(), id);
  int stored_id = id;
  if (entry == nullptr) {
    stored_id = NextTrumpetIdOf(tx.list());
    if (stored_id == -1) {
      return -1;
    }
    entry = &tx.list().emplace_back(json{{"id", stored_id}});
  }
  (*entry)["nickname"] = ToUtf8(nickname);
  (*entry)["account"] = ToUtf8(account);
  (*entry)["password"] = std::move(*protected_password);
  (*entry)["auto_login"] = auto_login;
  return tx.Save() ? stored_id : -1;
}

bool TrumpetStore::SetTrumpetMuted(int id, bool muted) {
  Transaction tx;
  if (!tx.ok()) {
    return false;
  }
  json* entry = FindTrumpetEntry(tx.list(), id);
  if (entry == nullptr) {
    return false;
  }
  (*entry)["muted"] = muted;
  return tx.Save();
}

bool TrumpetStore::RemoveTrumpet(int id) {
  Transaction tx;
  if (!tx.ok() || !tx.had_list()) {
    return false;
  }
  json& list = tx.list();
  bool erased = false;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (ReadTrumpetId(list[i]) == id) {
      list.erase(i);
      erased = true;
      break;
    }
  }
  // Written also when nothing was erased, as the list was read.
  const bool saved = tx.Save();
  return erased && saved;
}

bool TrumpetStore::SwapTrumpets(int a, int b) {
  Transaction tx;
  if (!tx.ok()) {
    return false;
  }
  json& list = tx.list();
  std::optional<std::size_t> pos_a;
  std::optional<std::size_t> pos_b;
  for (std::size_t i = 0; i < list.size() && !(pos_a && pos_b); ++i) {
    const std::optional<int> id = ReadTrumpetId(list[i]);
    if (!pos_a && id == a) {
      pos_a = i;
    }
    if (!pos_b && id == b) {
      pos_b = i;
    }
  }
  if (!pos_a || !pos_b) {
    return false;
  }
  std::swap(list[*pos_a], list[*pos_b]);
  return tx.Save();
}

int TrumpetStore::RecordPrimaryTrumpet(const std::string& account,
                                       const std::string& password,
                                       bool auto_login) {
  // The first pass asks the keyring only for what a read without the lock says is needed; when the
  // list changed in between so that more is needed, the second pass asks for everything.
  for (const bool force_protect : {false, true}) {
    const PrimaryLoginKeys keys = PreparePrimaryLogin(account, password, auto_login, force_protect);
    Transaction tx;
    if (!tx.ok()) {
      return -1;
    }
    json& list = tx.list();
    json* match = FindAccountEntry(list, account);
    if (match != nullptr) {
      // A password we cannot open differs by definition: the page has just logged in with this
      // one. So does one changed since it was opened.
      const bool password_same =
          keys.stored_matches && ReadTrumpetText(*match, "password") == keys.stored;
      const auto stored_auto_login = match->find("auto_login");
      const bool auto_login_same = stored_auto_login != match->end() &&
                                   stored_auto_login->is_boolean() &&
                                   stored_auto_login->get<bool>() == auto_login;
      if (password_same && auto_login_same) {
        return *ReadTrumpetId(*match);
      }
      if (!keys.protected_password) {
        if (force_protect) {
          return -1;
        }
        continue;
      }
      (*match)["password"] = *keys.protected_password;
      (*match)["auto_login"] = auto_login;
      return tx.Save() ? *ReadTrumpetId(*match) : -1;
    }

    if (!keys.protected_password) {
      if (force_protect) {
        return -1;
      }
      continue;
    }
    json* target = nullptr;
    for (json& element : list) {
      if (ReadTrumpetId(element) && ReadTrumpetText(element, "account").value_or("").empty()) {
        target = &element;
        break;
      }
    }
    if (target == nullptr) {
      const int new_id = NextTrumpetIdOf(list);
      if (new_id == -1) {
        return -1;
      }
      json entry{{"id", new_id}, {"nickname", DefaultTrumpetNicknameOf(list)}};
      target = &list.emplace_back(std::move(entry));
    }
    (*target)["account"] = account;
    (*target)["password"] = *keys.protected_password;
    (*target)["auto_login"] = auto_login;
    const int id = ReadTrumpetId(*target).value_or(-1);

    // A first login: the primary account followed by four default entries.
    if (CountTrumpetEntries(list) == 1) {
      for (int i = 1; i < kSeedCount; ++i) {
        const int next = NextTrumpetIdOf(list);
        if (next == -1) {
          break;
        }
        list.push_back(DefaultEntry(next, list));
      }
    }
    return tx.Save() ? id : -1;
  }
  return -1;
}

std::string TrumpetStore::GetPrimaryTrumpet() {
  TrumpetDocument doc = ReadDocument();
  for (const json& element : doc.list) {
    if (!ReadTrumpetId(element)) {
      continue;  // Not an entry (trumpet_document.h, rule 7).
    }
    const TrumpetAccount primary = AccountOf(element, /*with_password=*/true);
    const json answer{{"auto_login", primary.auto_login},
                      {"id", primary.id},
                      {"password", primary.password},
                      {"username", primary.account}};
    return SerializeTrumpetDocument(answer);
  }
  return "null";
}

}  // namespace kelvo
