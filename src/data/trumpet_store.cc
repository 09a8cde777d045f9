#include "src/data/trumpet_store.h"

#include <unistd.h>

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

TrumpetDocument ReadDocument() {
  const std::string folder = RecordFolder();
  std::optional<std::string> text = ReadRecordFile(folder, kTrumpetKey, kMaxTrumpetDocumentBytes);
  if (!text) {
    TrumpetDocument doc;
    // Present but unreadable (too large, or not a file) is not the same as missing.
    if (access((folder + "/" + kTrumpetKey).c_str(), F_OK) == 0) {
      doc.state = TrumpetDocumentState::kUnreadable;
    }
    return doc;
  }
  return ParseTrumpetDocument(*text);
}

// A load-change-save under the store's lock. `change` edits the list and says whether to write
// it; the document it is given is always an array (rule 6 of trumpet_document.h).
class Transaction {
 public:
  Transaction()
      : folder_(RecordFolder()), ensured_(EnsureDirectory(folder_)), lock_(TrumpetLockPath()) {
    if (!lock_.held()) {
      return;
    }
    doc_ = ReadDocument();
  }

  [[nodiscard]] bool ok() const { return ensured_ && lock_.held(); }
  [[nodiscard]] bool had_list() const { return doc_.state == TrumpetDocumentState::kList; }
  json& list() { return doc_.list; }

  bool Save() {
    if (!ok()) {
      return false;
    }
    if (doc_.state == TrumpetDocumentState::kUnreadable) {
      // Keep what we could not read, whole, beside the record before replacing it.
      const std::string record = folder_ + "/" + kTrumpetKey;
      if (std::rename(record.c_str(), (record + kUnreadableSuffix).c_str()) != 0) {
        return false;
      }
      doc_.state = TrumpetDocumentState::kNoList;
    }
    return WriteRecordFile(folder_, kTrumpetKey, SerializeTrumpetDocument(doc_.list));
  }

 private:
  std::string folder_;
  bool ensured_;
  FileLock lock_;
  TrumpetDocument doc_;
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
  if (with_password) {
    if (std::optional<std::string> stored = ReadTrumpetText(entry, "password")) {
      UnprotectedPassword password = UnprotectPassword(*stored);
      account.password = std::move(password.plain);
      account.password_unavailable = password.unavailable;
    }
  }
  return account;
}

}  // namespace

std::optional<json> TrumpetStore::LoadTrumpetList() {
  TrumpetDocument doc = ReadDocument();
  if (doc.state != TrumpetDocumentState::kList) {
    return std::nullopt;
  }
  return std::move(doc.list);
}

bool TrumpetStore::SaveTrumpetList(const json& document) {
  const std::string folder = RecordFolder();
  EnsureDirectory(folder);
  FileLock lock(TrumpetLockPath());
  return lock.held() && WriteRecordFile(folder, kTrumpetKey, SerializeTrumpetDocument(document));
}

int TrumpetStore::NextTrumpetId() {
  return NextTrumpetIdOf(ReadDocument().list);
}

std::string TrumpetStore::DefaultTrumpetNickname() {
  return DefaultTrumpetNicknameOf(ReadDocument().list);
}

bool TrumpetStore::AppendDefaultTrumpet(int id) {
  if (id == -1) {
    return false;  // -1 means "no account" everywhere.
  }
  Transaction tx;
  if (!tx.ok()) {
    return false;
  }
  tx.list().push_back(DefaultEntry(id, tx.list()));
  return tx.Save();
}

void TrumpetStore::SeedTrumpetList() {
  Transaction tx;
  if (!tx.ok() || tx.had_list()) {
    return;
  }
  for (int i = 0; i < kSeedCount; ++i) {
    tx.list().push_back(DefaultEntry(NextTrumpetIdOf(tx.list()), tx.list()));
  }
  tx.Save();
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
  Transaction tx;
  if (!tx.ok()) {
    return -1;
  }
  json& list = tx.list();
  for (json& element : list) {
    const std::optional<int> id = ReadTrumpetId(element);
    const std::optional<std::string> stored_account = ReadTrumpetText(element, "account");
    if (!id || !stored_account || !EqualsIgnoringAsciiCase(*stored_account, account)) {
      continue;
    }
    const TrumpetAccount stored = AccountOf(element, /*with_password=*/true);
    // A password we cannot open differs by definition: the page has just logged in with this one.
    const bool auto_login_same = element.contains("auto_login") &&
                                 element["auto_login"].is_boolean() &&
                                 element["auto_login"].get<bool>() == auto_login;
    if (!stored.password_unavailable && stored.password == password && auto_login_same) {
      return *id;
    }
    std::optional<std::string> protected_password = ProtectPassword(password);
    if (!protected_password) {
      return -1;
    }
    element["password"] = std::move(*protected_password);
    element["auto_login"] = auto_login;
    return tx.Save() ? *id : -1;
  }

  std::optional<std::string> protected_password = ProtectPassword(password);
  if (!protected_password) {
    return -1;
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
  (*target)["password"] = std::move(*protected_password);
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
