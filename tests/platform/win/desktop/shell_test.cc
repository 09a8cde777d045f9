/*
 * Checks that the shell calls pass web addresses to a browser, start an installer with its
 * parameters and refuse the other targets listed, and that command lines split by the Windows
 * quoting rules. The programs started are shell scripts that log their arguments, so a test
 * compares what arrived with what was sent. ArgumentsOf deletes the log it reads, which lets later
 * tests take a missing log as proof that nothing started. The desktop folders and environment are
 * shared by the whole process.
 */
#include "platform/win/desktop/shell.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/system/last_error.h"
#include "tests/platform/win/scoped_env.h"

namespace {

namespace fs = std::filesystem;

// Stub programs write their arguments, one per line, into a file named after themselves.
void WriteStub(const fs::path& path, const fs::path& log) {
  // The script renames its log into place at the end, so a log that exists is complete. Written
  // directly, it could be read while the loop is still printing.
  std::ofstream script(path);
  script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << log.string()
         << ".tmp'\nmv '" << log.string() << ".tmp' '" << log.string() << "'\n";
  // Closed before it can be run: this flushes the text, and Linux refuses to execute a file still
  // open for writing.
  script.close();
  fs::permissions(path, fs::perms::owner_all);
}

// The desktop this test binary runs in: XDG folders whose default https handler is a stub browser,
// stub x-www-browser and xdg-open programs first in PATH. GIO reads the XDG settings once, so they
// are set before main runs.
struct TestDesktop {
  // Must stay above logs, whose initializer reads it.
  kelvo::test::TempFolder root;
  fs::path logs = root.path() / "logs";

  TestDesktop() {
    const fs::path bin = root.path() / "bin";
    const fs::path data = root.path() / "data";
    const fs::path config = root.path() / "config";
    fs::create_directories(bin);
    fs::create_directories(logs);
    fs::create_directories(data / "applications");
    fs::create_directories(config);
    WriteStub(bin / "default-browser", logs / "default-browser");
    WriteStub(bin / "x-www-browser", logs / "x-www-browser");
    WriteStub(bin / "xdg-open", logs / "xdg-open");
    std::ofstream(data / "applications" / "kelvo-test-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test browser\nExec="
        << (bin / "default-browser").string()
        << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
    std::ofstream(config / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/http=kelvo-test-browser.desktop\n"
           "x-scheme-handler/https=kelvo-test-browser.desktop\n";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    // The system folders are replaced as well as the user's, so a browser installed on the machine
    // can't be chosen.
    setenv("XDG_DATA_DIRS", data.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_CONFIG_DIRS", config.c_str(), 1);
    setenv("XDG_CURRENT_DESKTOP", "", 1);
    // /usr/bin and /bin stay because the stubs call mv.
    setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
  }
};

TestDesktop& Desktop() {
  static TestDesktop desktop;
  return desktop;
}
// Its initializer calls Desktop() before main; without it, the first test to ask for a log would
// set the environment too late.
[[maybe_unused]] const TestDesktop& kDesktopSetUpBeforeMain = Desktop();

// The arguments a stub received, waiting for it up to five seconds; empty when it never ran.
std::vector<std::string> ArgumentsOf(const std::string& stub) {
  const fs::path log = Desktop().logs / stub;
  for (int i = 0; i < 100 && !fs::exists(log); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::vector<std::string> args;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);)
    args.push_back(line);
  // Removed so that the next call waits for a new run instead of reading this one's arguments.
  fs::remove(log);
  return args;
}

// ShellExecute answers a number in the form of an instance handle: above 32 means success, 32 or
// less is an error code such as SE_ERR_NOASSOC.
int Result(HINSTANCE instance) {
  return static_cast<int>(reinterpret_cast<std::intptr_t>(instance));
}

TEST(ShellTest, WebAddressGoesToTheDefaultBrowserAsOneArgument) {
  // Holds characters a shell would act on. Had the address passed through one, it would arrive
  // changed or split, and touch would leave a file called pwned in the working directory.
  const std::string url = "https://127.0.0.1:47443/a?b=$(touch${IFS}pwned)&c=`id`;d|e'f\"g";
  EXPECT_GT(Result(ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, 0)), 32);
  EXPECT_EQ(ArgumentsOf("default-browser"), std::vector<std::string>{url});

  // An upper-case scheme counts too and is passed on unchanged; U+6E38 arrives as the UTF-8 bytes
  // E6 B8 B8.
  EXPECT_GT(
      Result(ShellExecuteW(nullptr, u"open", u"HTTP://example.test/\u6e38", nullptr, nullptr, 0)),
      32);
  EXPECT_EQ(ArgumentsOf("default-browser"),
            std::vector<std::string>{"HTTP://example.test/\xE6\xB8\xB8"});
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST(ShellTest, OtherSchemesAndVerbsStartNothing) {
  // The two https entries are refused for their space and line break, the others for their scheme.
  for (const char* target :
       {"file:///etc/passwd", "javascript:alert(1)", "ftp://127.0.0.1/", "mailto:a@b.test",
        "https://host/with space", "https://host/new\nline", "x-www-browser:"}) {
    EXPECT_LE(Result(ShellExecuteA(nullptr, "open", target, nullptr, nullptr, 0)), 32) << target;
  }
  EXPECT_EQ(Result(ShellExecuteA(nullptr, "runas", "https://host/", nullptr, nullptr, 0)),
            SE_ERR_NOASSOC);
  EXPECT_EQ(Result(ShellExecuteA(nullptr, "open", "", nullptr, nullptr, 0)), SE_ERR_FNF);
  for (const char* stub : {"default-browser", "xdg-open", "x-www-browser"}) {
    EXPECT_FALSE(fs::exists(Desktop().logs / stub)) << stub;
  }
}

TEST(ShellTest, FallbackBrowserTakesOnlyAWebAddress) {
  EXPECT_GT(
      Result(ShellExecuteW(nullptr, u"open", u"iexplore.exe", u"https://127.0.0.1/x", nullptr, 5)),
      32);
  EXPECT_EQ(ArgumentsOf("x-www-browser"), std::vector<std::string>{"https://127.0.0.1/x"});
  // The browser would read a leading option as a switch, so a web address inside one doesn't
  // count.
  for (const char* parameters : {"--new-window=file:///etc/passwd", "", "file:///etc/passwd"}) {
    EXPECT_EQ(Result(ShellExecuteA(nullptr, "open", "IEXPLORE.EXE", parameters, nullptr, 5)),
              SE_ERR_NOASSOC)
        << parameters;
  }
  EXPECT_FALSE(fs::exists(Desktop().logs / "x-www-browser"));
}

TEST(ShellTest, InstallerStartsDetachedWithItsParameters) {
  kelvo::test::TempFolder folder;
  const fs::path gate = folder.path() / "gate";
  const fs::path log = folder.path() / "args";
  // Opening a FIFO blocks until its other end is opened too, which holds the script at its first
  // command.
  ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
  const fs::path installer = folder.path() / "setup.exe";
  {
    // Blocks on the gate until the test opens it, which it does only once ShellExecuteEx has
    // returned: a call that waited for the installer would never return.
    std::ofstream script(installer);
    script << "#!/bin/sh\nread line < '" << gate.string() << "'\nfor a in \"$@\"; do printf "
           << "'%s\\n' \"$a\"; done > '" << log.string() << ".tmp'\nmv '" << log.string()
           << ".tmp' '" << log.string() << "'\n";
  }
  fs::permissions(installer, fs::perms::owner_all);

  SHELLEXECUTEINFOA info;
  info.lpVerb = "open";
  const std::string file = installer.string();
  info.lpFile = file.c_str();
  // The quotes keep the space inside the third argument, and the backslash makes the last quote an
  // ordinary character, so four arguments come out.
  info.lpParameters = "/S /U \"C:\\Program Files\\x\" a\\\"b";
  info.lpDirectory = "";
  info.nShow = 1;
  ASSERT_TRUE(ShellExecuteExA(&info));
  EXPECT_GT(Result(info.hInstApp), 32);

  // Blocks until the script opens the gate for reading, so getting past this line shows that it
  // started.
  const int fd = open(gate.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "go\n", 3), 3);
  close(fd);
  for (int i = 0; i < 100 && !fs::exists(log); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::ifstream in(log);
  std::vector<std::string> args;
  for (std::string line; std::getline(in, line);)
    args.push_back(line);
  EXPECT_EQ(args, (std::vector<std::string>{"/S", "/U", "C:\\Program Files\\x", "a\"b"}));
}

TEST(ShellTest, FilesThatCannotRunAreRefused) {
  kelvo::test::TempFolder folder;
  const fs::path document = folder.path() / "setup.exe";
  std::ofstream(document) << "#!/bin/sh\ntouch '" << (folder.path() / "ran").string() << "'\n";
  // The content is a runnable script; what it lacks is the execute permission.
  fs::permissions(document, fs::perms::owner_read | fs::perms::owner_write);

  struct Case {
    std::string file;
    DWORD error;
  };
  // A file or folder that exists but can't be run gives ERROR_NO_ASSOCIATION; a missing file or
  // this relative name gives ERROR_FILE_NOT_FOUND.
  for (const Case& c :
       std::vector<Case>{{document.string(), ERROR_NO_ASSOCIATION},
                         {(folder.path() / "missing.exe").string(), ERROR_FILE_NOT_FOUND},
                         {folder.path().string(), ERROR_NO_ASSOCIATION},
                         {"relative.exe", ERROR_FILE_NOT_FOUND}}) {
    SHELLEXECUTEINFOA info;
    info.lpFile = c.file.c_str();
    info.lpParameters = "/S /U";
    EXPECT_FALSE(ShellExecuteExA(&info)) << c.file;
    EXPECT_EQ(GetLastError(), c.error) << c.file;
    EXPECT_LE(Result(info.hInstApp), 32);
  }
  // Gives a script started by mistake time to leave its file.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(folder.path() / "ran"));
}

TEST(CommandLineTest, SplitsLikeWindows) {
  struct Case {
    const char* text;
    std::vector<std::string> args;
  };
  // Backslashes are special only before a quote. In the fourth case two of them become one and the
  // quote opens a quoted part, giving a\b c; in the sixth, with no quote following, both stay. A
  // doubled quote inside quotes gives one quote.
  const Case cases[] = {
      {"/S /U", {"/S", "/U"}},
      {"  a\t b  ", {"a", "b"}},
      {"\"a b\" c", {"a b", "c"}},
      {"a\\\\\"b c\"", {"a\\b c"}},
      {"a\\\"b", {"a\"b"}},
      {"a\\\\b", {"a\\\\b"}},
      {"\"a\"\"b\"", {"a\"b"}},
      {"\"\"", {""}},
      {"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kelvo::win::SplitCommandLine(c.text), c.args) << c.text;
  }
}

}  // namespace
