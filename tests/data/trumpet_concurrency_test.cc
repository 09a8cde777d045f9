// Concurrent writers, in threads and in processes, lose nothing.
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "src/data/trumpet_store.h"
#include "tests/data/data_test_env.h"

namespace kelvo {
namespace {

constexpr int kWriters = 4;
constexpr int kPerWriter = 15;

std::string AccountName(int writer, int i) {
  return "w" + std::to_string(writer) + "-" + std::to_string(i);
}

// Each writer records its own accounts and, in between, moves entries around and adds default
// entries, both ways the sidebar can (an id chosen first, and one chosen under the lock).
void RunWriter(int writer) {
  for (int i = 0; i < kPerWriter; ++i) {
    TrumpetStore::RecordPrimaryTrumpet(AccountName(writer, i), "pw" + AccountName(writer, i),
                                       i % 2 == 0);
    TrumpetStore::SwapTrumpets(1, 2);
    if (i % 5 == 0) {
      TrumpetStore::AppendDefaultTrumpet(TrumpetStore::NextTrumpetId());
      TrumpetStore::AppendNewDefaultTrumpet();
    }
  }
}

class TrumpetConcurrencyTest : public testing::DataFolderTest {
 protected:
  // Every account of every writer is there exactly once, with its own password, and every id is
  // unique.
  void ExpectNothingLost(int writers) {
    const std::vector<TrumpetAccount> list = TrumpetStore::ListTrumpets();
    std::set<std::string> accounts;
    std::set<int> ids;
    for (const TrumpetAccount& account : list) {
      EXPECT_TRUE(ids.insert(account.id).second) << "duplicate id " << account.id;
      if (!account.account.empty()) {
        EXPECT_TRUE(accounts.insert(account.account).second) << account.account;
        std::optional<TrumpetAccount> full = TrumpetStore::FindTrumpet(account.id);
        ASSERT_TRUE(full);
        EXPECT_EQ(full->password, "pw" + account.account);
      }
    }
    for (int writer = 0; writer < writers; ++writer) {
      for (int i = 0; i < kPerWriter; ++i) {
        EXPECT_EQ(accounts.count(AccountName(writer, i)), 1U) << AccountName(writer, i);
      }
    }
  }
};

TEST_F(TrumpetConcurrencyTest, ThreadsLoseNoChange) {
  std::vector<std::thread> threads;
  for (int writer = 0; writer < kWriters; ++writer) {
    threads.emplace_back(RunWriter, writer);
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  ExpectNothingLost(kWriters);
}

TEST_F(TrumpetConcurrencyTest, ProcessesAndThreadsTogetherLoseNoChange) {
  // The children start before any thread exists here, and create the protection key concurrently:
  // every password must still open afterwards.
  std::vector<pid_t> children;
  for (int writer = 0; writer < kWriters; ++writer) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      RunWriter(writer);
      _exit(0);
    }
    children.push_back(pid);
  }
  std::vector<std::thread> threads;
  for (int writer = kWriters; writer < kWriters + 2; ++writer) {
    threads.emplace_back(RunWriter, writer);
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ExpectNothingLost(kWriters + 2);
}

}  // namespace
}  // namespace kelvo
