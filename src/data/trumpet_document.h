// The trumpet document in memory: how the text of the record "trumpet" is read, what of it the
// store can use, and how it is written back. Pure functions; no files, no locks. Internal to the
// data library (TrumpetStore is its user).
//
// The store writes a JSON array of objects with the members "account" (string), "auto_login"
// (boolean), "id" (integer), "muted" (boolean, the account's own sound switch), "nickname" (string)
// and "password" (string, protected form). Pages can
// write anything through the key record, so every document is read by these rules:
//
//  1. A missing or empty record: there is no list.
//  2. The store never writes a document larger than kMaxTrumpetDocumentBytes: a change that
//     would make it larger (or make one already larger grow) is refused and the record keeps the
//     old document. A larger document (an older version's, or one written by hand or by a page) is
//     still read by these rules; only a record beyond kMaxTrumpetReadBytes, more than any list
//     can hold, is not read at all, and counts as unread (rule 6a), so nothing of it is lost.
//  3. Bytes that are not valid UTF-8 are each replaced by U+FFFD before parsing, so a text written
//  in
//     another encoding costs only that text, never the document.
//  4. Text that is not JSON, or is nested deeper than kMaxTrumpetNesting: unreadable.
//  5. JSON that is not an array: unreadable.
//  6. An unreadable document (rules 4, 5, or a record that is not a regular file) counts as no
//     list for readers. A writer keeps it, whole, beside the record under a name of its own
//     ("trumpet:unreadable", then "trumpet:unreadable.2", ...: names no key can have, so nothing
//     kept aside is ever overwritten) and starts a new list. The record holds the old document
//     until the new one replaces it.
//  6a. A record that is there but cannot be read (permission, no descriptors, an I/O error) says
//     nothing about the document: readers find no list, no new id can be made, and every writer
//     fails and writes nothing.
//  7. An element of the array is an entry when it is an object with a readable "id": an integer
//     number within the range of int as it is, a floating-point number within that range truncated
//     toward zero, a boolean as 0 or 1. Every other element (not an object, no "id", an "id" of
//     another type or out of range) is invisible to every operation and kept as it is by writers.
//  8. Entries are matched by id; the first match wins.
//  9. "nickname", "account" and "password" of another type than string, and "auto_login" of another
//     type than boolean, read as absent (empty text, false). A writer that sets a member replaces
//     it; members it does not set, and members it does not know, are kept unchanged.
// 10. When the largest id is INT_MAX no new id can be made: operations that need one fail.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kelvo {

inline constexpr std::size_t kMaxTrumpetDocumentBytes = 4U * 1024U * 1024U;
inline constexpr std::size_t kMaxTrumpetReadBytes = 64U * 1024U * 1024U;
inline constexpr int kMaxTrumpetNesting = 16;
inline constexpr char kDefaultNicknamePrefix[] = "小号";

// kUnreadable: rule 6; kReadFailed: rule 6a.
enum class TrumpetDocumentState { kNoList, kList, kUnreadable, kReadFailed };

struct TrumpetDocument {
  TrumpetDocumentState state = TrumpetDocumentState::kNoList;
  nlohmann::json list = nlohmann::json::array();  // Always an array; empty unless kList.
};

// Applies rules 1 to 5 to the record's text (a missing record reads as empty text); text beyond
// kMaxTrumpetReadBytes is unreadable.
TrumpetDocument ParseTrumpetDocument(std::string_view text);

// Compact, members in byte order of their names, non-ASCII as UTF-8.
std::string SerializeTrumpetDocument(const nlohmann::json& list);

// Rule 7: the id of an element, or nullopt when it is not an entry.
std::optional<int> ReadTrumpetId(const nlohmann::json& element);
// Rule 9.
std::optional<std::string> ReadTrumpetText(const nlohmann::json& entry, const char* member);
bool ReadTrumpetAutoLogin(const nlohmann::json& entry);
// A boolean member by rule 9 (absent or of another type: false).
bool ReadTrumpetFlag(const nlohmann::json& entry, const char* member);

// The first entry with this id, or null.
nlohmann::json* FindTrumpetEntry(nlohmann::json& list, int id);
// The number of entries (rule 7).
std::size_t CountTrumpetEntries(const nlohmann::json& list);
// Largest id plus one, 1 for no entries; -1 when the largest id is INT_MAX.
int NextTrumpetIdOf(const nlohmann::json& list);
// "小号N" for the smallest N >= 1 that no entry has as its nickname.
std::string DefaultTrumpetNicknameOf(const nlohmann::json& list);

}  // namespace kelvo
