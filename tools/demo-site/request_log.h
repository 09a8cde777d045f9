// The site's request log: one JSON object per request and line, flushed line by line, so that a
// test or a person can follow what the client sent while the site still runs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace kelvo::demo {

struct DemoRequest;

// `text` as a JSON string literal, quotes included; bytes that are not UTF-8 are replaced.
std::string JsonString(const std::string& text);

// The request as one line of JSON (without the line feed). A body that is not valid UTF-8 has its
// bad bytes replaced, so that every line stays readable JSON.
std::string RequestToJsonLine(const DemoRequest& request);

class RequestLog {
 public:
  // Appends to `path`, creating it. Empty when it cannot be opened.
  static std::unique_ptr<RequestLog> Open(const std::string& path, std::string* error);

  void Write(const DemoRequest& request);

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  explicit RequestLog(std::FILE* file) : file_(file) {}

  std::mutex mutex_;
  std::unique_ptr<std::FILE, FileCloser> file_;
};

}  // namespace kelvo::demo
