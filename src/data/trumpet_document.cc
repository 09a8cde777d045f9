#include "src/data/trumpet_document.h"

#include <climits>
#include <cmath>
#include <unordered_set>

#include "platform/win/text/code_page.h"

namespace kelvo {

namespace {

using nlohmann::json;

// True when no array or object in the text is nested deeper than `max_depth`. Brackets inside
// strings do not count.
bool NestingWithin(std::string_view text, int max_depth) {
  // Opening the 17th level fails when the limit is 16. Stray closing brackets can push the depth
  // below zero, which does no harm because the parser rejects such text afterwards.
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) {
        return false;
      }
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

}  // namespace

TrumpetDocument ParseTrumpetDocument(std::string_view text) {
  TrumpetDocument doc;
  if (text.empty()) {
    return doc;
  }
  doc.state = TrumpetDocumentState::kUnreadable;
  if (text.size() > kMaxTrumpetReadBytes) {
    return doc;
  }
  const std::string clean = WideToMultiByte(CP_UTF8, MultiByteToWide(CP_UTF8, text));
  if (!NestingWithin(clean, kMaxTrumpetNesting)) {
    return doc;
  }
  json parsed = json::parse(clean, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_array()) {
    return doc;
  }
  doc.state = TrumpetDocumentState::kList;
  doc.list = std::move(parsed);
  return doc;
}

std::string SerializeTrumpetDocument(const json& list) {
  // nlohmann's objects are ordered maps of std::string, whose order is the byte order.
  return list.dump(-1, ' ', /*ensure_ascii=*/false, json::error_handler_t::replace);
}

std::optional<int> ReadTrumpetId(const json& element) {
  if (!element.is_object()) {
    return std::nullopt;
  }
  auto it = element.find("id");
  if (it == element.end()) {
    return std::nullopt;
  }
  if (it->is_boolean()) {
    return it->get<bool>() ? 1 : 0;
  }
  if (it->is_number_integer()) {
    // Unsigned numbers also pass is_number_integer, so they are split off here: read as signed,
    // 18446744073709551615 would turn into -1 and pass the range test.
    if (it->is_number_unsigned()) {
      const auto value = it->get<std::uint64_t>();
      return value <= INT_MAX ? std::optional<int>(static_cast<int>(value)) : std::nullopt;
    }
    const auto value = it->get<std::int64_t>();
    return value >= INT_MIN && value <= INT_MAX ? std::optional<int>(static_cast<int>(value))
                                                : std::nullopt;
  }
  if (it->is_number_float()) {
    // Truncating before the range test lets 2147483647.9 read as 2147483647. The test must precede
    // the cast, which is undefined for a double outside int.
    const double value = std::trunc(it->get<double>());
    return value >= INT_MIN && value <= INT_MAX ? std::optional<int>(static_cast<int>(value))
                                                : std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> ReadTrumpetText(const json& entry, const char* member) {
  if (!entry.is_object()) {
    return std::nullopt;
  }
  auto it = entry.find(member);
  if (it == entry.end() || !it->is_string()) {
    return std::nullopt;
  }
  return it->get<std::string>();
}

bool ReadTrumpetFlag(const json& entry, const char* member) {
  if (!entry.is_object()) {
    return false;
  }
  auto it = entry.find(member);
  return it != entry.end() && it->is_boolean() && it->get<bool>();
}

bool ReadTrumpetAutoLogin(const json& entry) {
  return ReadTrumpetFlag(entry, "auto_login");
}

// An element without a readable id yields nullopt, which equals no int. The pointer leads into the
// list, so appending or erasing can invalidate it.
json* FindTrumpetEntry(json& list, int id) {
  for (json& element : list) {
    if (ReadTrumpetId(element) == id) {
      return &element;
    }
  }
  return nullptr;
}

std::size_t CountTrumpetEntries(const json& list) {
  std::size_t count = 0;
  for (const json& element : list) {
    count += ReadTrumpetId(element).has_value() ? 1 : 0;
  }
  return count;
}

// Gaps are not reused: ids 1 and 5 give 6. Starting from 0 means negative ids have no influence,
// so a list holding only -5 gives 1.
int NextTrumpetIdOf(const json& list) {
  int largest = 0;
  for (const json& element : list) {
    if (std::optional<int> id = ReadTrumpetId(element); id && *id > largest) {
      largest = *id;
    }
  }
  return largest == INT_MAX ? -1 : largest + 1;
}

// With 小号1 and 小号3 taken the answer is 小号2. Elements that are not entries do not reserve a name.
std::string DefaultTrumpetNicknameOf(const json& list) {
  std::unordered_set<std::string> taken;
  for (const json& element : list) {
    if (!ReadTrumpetId(element)) {
      continue;
    }
    if (std::optional<std::string> nickname = ReadTrumpetText(element, "nickname")) {
      taken.insert(std::move(*nickname));
    }
  }
  // The smallest free number: at most taken.size() + 1 candidates.
  for (std::size_t n = 1;; ++n) {
    std::string candidate = kDefaultNicknamePrefix + std::to_string(n);
    if (!taken.contains(candidate)) {
      return candidate;
    }
  }
}

}  // namespace kelvo
