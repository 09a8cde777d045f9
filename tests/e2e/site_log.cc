/*
 * Turns the site's log file into request records and answers questions about them. Nothing is
 * cached: counting and waiting go through Matching, which calls Read, which parses the file again
 * from its start, so each check sees what was appended since. Query and body stay encoded in a
 * record until a field is asked for.
 */
#include "tests/e2e/site_log.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/support/real_client/child_process.h"

namespace kelvo::e2e {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

std::string Decode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      // A plus sent as data arrives as %2B, so a bare one can only be a space.
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
               HexDigit(text[i + 2]) >= 0) {
      // "%41" gives 4 * 16 + 1 = 65, 'A'; a cut or malformed escape falls through and is kept as
      // it stands.
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string Text(const nlohmann::json& line, const char* name) {
  const auto it = line.find(name);
  // The type check keeps get from throwing on a number or null.
  return it != line.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string FormField(const std::string& encoded, const std::string& name) {
  std::size_t start = 0;
  while (start <= encoded.size()) {
    std::size_t end = encoded.find('&', start);
    if (end == std::string::npos)
      end = encoded.size();
    const std::string pair = encoded.substr(start, end - start);
    const std::size_t equals = pair.find('=');
    // Splitting comes before decoding, so an encoded & or = stays inside its value. The first of
    // several equal names wins.
    if (Decode(pair.substr(0, equals)) == name)
      return equals == std::string::npos ? std::string() : Decode(pair.substr(equals + 1));
    // For "a=1&b=2" start goes 0, 4, 8, and 8 is past the size of 7, which ends the loop.
    start = end + 1;
  }
  return {};
}

std::string SiteRequest::QueryValue(const std::string& name) const {
  return FormField(query, name);
}

std::string SiteRequest::FormValue(const std::string& name) const {
  return FormField(body, name);
}

std::vector<SiteRequest> SiteLog::Read() const {
  std::vector<SiteRequest> requests;
  std::ifstream in(path_);
  std::string line;
  while (std::getline(in, line)) {
    // getline sets eof when the last line has no newline yet; a later Read picks it up whole.
    if (in.eof())
      break;  // a line still being written
    const nlohmann::json json = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object())
      continue;
    SiteRequest r;
    if (const auto it = json.find("time"); it != json.end() && it->is_number_integer())
      r.time_ms = it->get<std::int64_t>();
    r.host = Text(json, "host");
    r.method = Text(json, "method");
    r.path = Text(json, "path");
    r.query = Text(json, "query");
    r.cookie = Text(json, "cookie");
    r.content_type = Text(json, "content_type");
    r.body = Text(json, "body");
    requests.push_back(std::move(r));
  }
  return requests;
}

std::vector<SiteRequest> SiteLog::Matching(const RequestMatch& match) const {
  std::vector<SiteRequest> found;
  for (auto& r : Read()) {
    if (match(r))
      found.push_back(std::move(r));
  }
  return found;
}

bool SiteLog::WaitFor(const RequestMatch& match,
                      std::size_t count,
                      std::chrono::milliseconds limit) const {
  return kelvo::test::WaitUntil([&] { return Count(match) >= count; }, limit);
}

RequestMatch Request(const char* method, const char* path) {
  // Captures the pointers, not the text, so both strings must outlive the matcher, as literals do.
  return [method, path](const SiteRequest& r) { return r.Is(method, path); };
}

}  // namespace kelvo::e2e
