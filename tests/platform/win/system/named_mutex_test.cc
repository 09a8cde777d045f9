/*
 * Checks that a named mutex is visible across processes for as long as its holder lives, and that
 * its lock files stay in one private folder. Each fixture test gets its own XDG_RUNTIME_DIR, and
 * forked children stand for other programs. What the tests look at is the last error after a
 * successful create: ERROR_ALREADY_EXISTS for a name in use, ERROR_SUCCESS for a new one.
 */
#include "platform/win/system/named_mutex.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/win/system/handle_table.h"
#include "platform/win/system/last_error.h"
#include "tests/platform/win/scoped_env.h"

namespace {

using kelvo::test::ScopedEnv;
using kelvo::test::TempFolder;

// The order of the members matters: env_ reads the path of runtime_ when it is initialised, and is
// destroyed before the folder goes. The process id in name_ keeps test runs at the same time from
// sharing a name.
class NamedMutexTest : public ::testing::Test {
 protected:
  TempFolder runtime_;
  ScopedEnv env_{"XDG_RUNTIME_DIR", runtime_.path().string()};
  std::string name_ = "ZURErudavu.exe-" + std::to_string(getpid());
};

// Creates the mutex in a child process and answers the child's last error (or 255 on failure).
int CreateInChild(const std::string& name) {
  // The exit code is 1 when the name was already in use, 0 when it was new, and 255 for a null
  // handle or a child that did not exit normally. The child leaves through _exit so that it does
  // not run the exit handlers and static destructors copied from the test process.
  const pid_t pid = fork();
  if (pid == 0) {
    HANDLE h = CreateMutexA(nullptr, FALSE, name.c_str());
    _exit(h == nullptr ? 255 : static_cast<int>(GetLastError() == ERROR_ALREADY_EXISTS));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

TEST_F(NamedMutexTest, SecondProcessSeesTheNameWhileTheFirstHoldsIt) {
  HANDLE first = CreateMutexA(nullptr, FALSE, name_.c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(CreateInChild(name_), 1);

  ASSERT_TRUE(CloseHandle(first));
  EXPECT_EQ(CreateInChild(name_), 0);
}

TEST_F(NamedMutexTest, KilledHolderReleasesTheName) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    close(ready[0]);
    HANDLE h = CreateMutexA(nullptr, FALSE, name_.c_str());
    const char ok = (h != nullptr && GetLastError() == ERROR_SUCCESS) ? '1' : '0';
    (void)!write(ready[1], &ok, 1);
    pause();
    _exit(0);
  }
  // With the parent's write end closed, a child that dies early makes the read below return 0
  // instead of blocking for good. The byte itself tells the parent that the mutex is now held.
  close(ready[1]);
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  close(ready[0]);
  ASSERT_EQ(ok, '1');

  HANDLE second = CreateMutexA(nullptr, FALSE, name_.c_str());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  CloseHandle(second);

  // SIGKILL gives the holder no chance to clean up, so the name must become free without its help.
  // Waiting for the child ensures that it is gone before the third create.
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);

  HANDLE third = CreateMutexA(nullptr, FALSE, name_.c_str());
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(third);
}

TEST_F(NamedMutexTest, SameProcessAndNamespacePrefixes) {
  HANDLE first = CreateMutexW(nullptr, FALSE, u"Local\\kelvo-ns");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // The Local and Global prefixes do not separate names here: both spell the same mutex, through
  // the wide and the narrow function alike.
  HANDLE second = CreateMutexA(nullptr, TRUE, "Global\\kelvo-ns");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  CloseHandle(second);
  CloseHandle(first);

  // Unnamed mutexes never collide.
  HANDLE a = CreateMutexA(nullptr, FALSE, nullptr);
  HANDLE b = CreateMutexA(nullptr, FALSE, "");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(a);
  CloseHandle(b);
}

TEST_F(NamedMutexTest, NamesStayInsideTheLockFolder) {
  for (const char* name : {"../escape", "..", "a/b", "sp ace", "\xE6\xB8\xB8\xE6\x88\x8F"}) {
    HANDLE h = CreateMutexA(nullptr, FALSE, name);
    ASSERT_NE(h, nullptr) << name;
    CloseHandle(h);
  }
  // A name like "../escape" taken as a path would leave a file beside the lock folder, and this
  // loop would find it.
  for (const auto& entry : std::filesystem::directory_iterator(runtime_.path())) {
    EXPECT_EQ(entry.path().filename(), "kelvo-mutex");
  }
  // 300 characters is beyond the 255 bytes that common Linux file systems allow for a file name.
  EXPECT_EQ(CreateMutexA(nullptr, FALSE, std::string(300, 'x').c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
}

TEST_F(NamedMutexTest, RefusesALockFolderOthersCanWrite) {
  const auto folder = runtime_.path() / "kelvo-mutex";
  std::filesystem::create_directory(folder);
  // Set explicitly, because the umask usually removes the write bits for others when the folder is
  // created.
  chmod(folder.c_str(), 0777);
  EXPECT_EQ(CreateMutexA(nullptr, FALSE, name_.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(HandleTableTest, ClosingAnUnknownHandleFails) {
  EXPECT_FALSE(CloseHandle(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  HANDLE h = CreateMutexA(nullptr, FALSE, nullptr);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(CloseHandle(h));
}

}  // namespace
