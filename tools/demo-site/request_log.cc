/*
 * Turns requests into JSON lines and appends them to a file. Each string member is split into runs
 * of valid UTF-8 and stray bytes; the runs are escaped, the stray bytes replaced. A finished line
 * is written and flushed under the mutex, so lines of concurrent callers do not mix.
 */
#include "tools/demo-site/request_log.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/demo-site/demo_site_server.h"

namespace kelvo::demo {
namespace {

void AppendEscaped(std::string* out, const char* begin, const char* end) {
  for (const char* p = begin; p != end; ++p) {
    // As a signed char, a UTF-8 byte such as 0xE6 would be negative and fall into the control
    // character branch below.
    const auto c = static_cast<unsigned char>(*p);
    switch (c) {
      case '"':
        *out += "\\\"";
        break;
      case '\\':
        *out += "\\\\";
        break;
      case '\n':
        *out += "\\n";
        break;
      case '\r':
        *out += "\\r";
        break;
      case '\t':
        *out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          *out += escaped;
        } else {
          *out += static_cast<char>(c);
        }
    }
  }
}

void AppendJsonString(std::string* out, const std::string& text) {
  *out += '"';
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end) {
    const char* valid_end = nullptr;
    // Stops at the first bad byte or at a NUL, which this variant also rejects. "a", 0xFF, "b"
    // thus gives "a", one U+FFFD and "b".
    g_utf8_validate_len(p, static_cast<gsize>(end - p), &valid_end);
    AppendEscaped(out, p, valid_end);
    p = valid_end;
    if (p != end) {
      *out += "\xEF\xBF\xBD";  // U+FFFD for the byte that is not UTF-8
      ++p;
    }
  }
  *out += '"';
}

}  // namespace

std::string JsonString(const std::string& text) {
  std::string out;
  AppendJsonString(&out, text);
  return out;
}

std::string RequestToJsonLine(const DemoRequest& request) {
  std::string line = "{\"time\": " + std::to_string(request.time_ms);
  const std::pair<const char*, const std::string*> members[] = {
      {"host", &request.host},     {"method", &request.method},
      {"path", &request.path},     {"query", &request.query},
      {"cookie", &request.cookie}, {"content_type", &request.content_type},
      {"body", &request.body}};
  for (const auto& [name, value] : members) {
    line += ", \"";
    line += name;
    line += "\": ";
    AppendJsonString(&line, *value);
  }
  line += '}';
  return line;
}

std::unique_ptr<RequestLog> RequestLog::Open(const std::string& path, std::string* error) {
  // The log holds what pages posted, passwords of the demo accounts among them: the user's only.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  // fdopen takes over the descriptor only on success; after a failure it is still ours to close.
  std::FILE* file = fd >= 0 ? ::fdopen(fd, "a") : nullptr;
  if (file == nullptr) {
    // Saved first, because close may overwrite errno before the message is built.
    const int failure = errno;
    if (fd >= 0)
      ::close(fd);
    if (error)
      *error = "cannot open " + path + ": " + std::strerror(failure);
    return nullptr;
  }
  return std::unique_ptr<RequestLog>(new RequestLog(file));
}

void RequestLog::Write(const DemoRequest& request) {
  const std::string line = RequestToJsonLine(request) + '\n';
  std::lock_guard lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), file_.get());
  std::fflush(file_.get());
}

}  // namespace kelvo::demo
