#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/win/system/debug_output.h"
#include "platform/win/text/code_page.h"

namespace {

// Runs `body` with stderr going into a pipe and answers what was written.
template <typename Body>
std::string CaptureStderr(Body body) {
  int fds[2];
  EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
  const int saved = dup(STDERR_FILENO);
  dup2(fds[1], STDERR_FILENO);
  body();
  dup2(saved, STDERR_FILENO);
  close(saved);
  close(fds[1]);
  std::string output;
  char buffer[256];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof(buffer))) > 0;) {
    output.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  return output;
}

TEST(DebugOutput, OneLinePerCallOnlyWhenAskedFor) {
  unsetenv("KELVO_DEBUG");
  EXPECT_EQ(CaptureStderr([] { OutputDebugStringA("quiet"); }), "");
  setenv("KELVO_DEBUG", "1", 1);
  EXPECT_EQ(CaptureStderr([] {
              OutputDebugStringA("two\nlines\r\n");
              OutputDebugStringW(u"保存数据 键");
              OutputDebugStringA(nullptr);
            }),
            "two lines  \n保存数据 键\n");
  // Narrow text is in the ANSI code page and shown as UTF-8.
  ASSERT_TRUE(SetAnsiCodePage(936));
  EXPECT_EQ(CaptureStderr([] { OutputDebugStringA("\xD0\xA1"); }), "小\n");
  SetAnsiCodePage(CP_UTF8);
  unsetenv("KELVO_DEBUG");
}

}  // namespace
