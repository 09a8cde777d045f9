// The demo site's request log as the tests read it: one JSON object per line, appended while the
// site runs. The log is the record of what the client and its pages did: logins, pages shown,
// reports.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kelvo::e2e {

struct SiteRequest {
  std::int64_t time_ms = 0;
  std::string host;
  std::string method;
  std::string path;
  std::string query;
  std::string cookie;
  std::string content_type;
  std::string body;

  // A field of the query or of a form-encoded body, decoded; empty when missing.
  std::string QueryValue(const std::string& name) const;
  std::string FormValue(const std::string& name) const;
  bool Is(const char* verb, const char* where) const { return method == verb && path == where; }
};

using RequestMatch = std::function<bool(const SiteRequest&)>;

// A field of "a=1&b=2" form encoding, decoded ('+' is a space, %XX a byte).
std::string FormField(const std::string& encoded, const std::string& name);

class SiteLog {
 public:
  explicit SiteLog(std::string path) : path_(std::move(path)) {}

  // Every complete line so far; a line that does not read as JSON is skipped.
  std::vector<SiteRequest> Read() const;
  std::vector<SiteRequest> Matching(const RequestMatch& match) const;
  std::size_t Count(const RequestMatch& match) const { return Matching(match).size(); }
  // Waits until `count` requests match, at most `limit`.
  bool WaitFor(const RequestMatch& match, std::size_t count, std::chrono::milliseconds limit) const;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Matches method and path.
RequestMatch Request(const char* method, const char* path);

}  // namespace kelvo::e2e
