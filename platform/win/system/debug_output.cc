/*
 * Writes debug text to stderr as UTF-8, one line per call, when the environment variable is set.
 * Both entry points test for null and for the variable before converting, so a switched-off call
 * costs no conversion, then hand the text to one shared writer.
 */
#include "platform/win/system/debug_output.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/win/text/code_page.h"

namespace {

void WriteLine(std::string line) {
  std::replace_if(
      line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  line.push_back('\n');
  std::size_t done = 0;
  while (done < line.size()) {
    ssize_t n = write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // A failed write drops the rest of the line; the caller is not told.
    if (n <= 0) {
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

bool DebugOutputEnabled() {
  return std::getenv("KELVO_DEBUG") != nullptr;
}

void OutputDebugStringA(const char* text) {
  if (text == nullptr || !DebugOutputEnabled()) {
    return;
  }
  // Shown as UTF-8 whatever the ANSI code page is.
  WriteLine(GetACP() == CP_UTF8 ? std::string(text)
                                : WideToMultiByte(CP_UTF8, MultiByteToWide(CP_ACP, text)));
}

void OutputDebugStringW(const WCHAR* text) {
  if (text == nullptr || !DebugOutputEnabled()) {
    return;
  }
  WriteLine(WideToMultiByte(CP_UTF8, text));
}
