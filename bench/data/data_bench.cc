// The folder utilities beside the system's own tools on the same tree, and the trumpet store on a
// 100-entry list. Run: build-*/bench/data/data_bench (scripts set --benchmark_repetitions).
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "src/data/data_directory.h"
#include "src/data/trumpet_store.h"

// posix_spawnp takes the child's environment explicitly, so RunTool hands over this process's own.
extern char** environ;

namespace {

constexpr int kFolders = 200;
constexpr int kFilesPerFolder = 50;

// mkdtemp writes the chosen name over the six X characters, so the pattern has to be a writable
// string, and after the call it holds the real path. The folder is new on each call, which keeps
// repeated runs apart.
std::string MakeTempFolder(const char* tag) {
  std::string pattern = std::string("/tmp/kelvo-bench-") + tag + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::abort();
  }
  return pattern;
}

// 10,000 files of 0 to 4,095 bytes in 200 folders (ten of them one level deeper).
void GenerateTree(const std::string& root) {
  // One buffer serves every file. It must hold at least the largest size computed below, 4,095
  // bytes, because write reads straight from it.
  const std::string content(4096, 'x');
  // The tree may already be there, as on the first pass of the deletion benchmarks. mkdir then
  // fails without effect, and O_TRUNC below rewrites each file at the same size, so the result is
  // the same tree.
  mkdir(root.c_str(), 0700);
  for (int folder = 0; folder < kFolders; ++folder) {
    std::string path = root + "/f" + std::to_string(folder);
    // Folders 19, 39 and so on up to 199 go inside the folder before them: 19 becomes /f18/deep19.
    // The parent exists by then because folders are made in rising order and 18 is not itself a
    // nested one.
    if (folder % 20 == 19) {
      path = root + "/f" + std::to_string(folder - 1) + "/deep" + std::to_string(folder);
    }
    mkdir(path.c_str(), 0700);
    for (int file = 0; file < kFilesPerFolder; ++file) {
      const std::string name = path + "/file" + std::to_string(file);
      const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      // Sizes depend only on the file's index, so each run builds the same tree. Index 1 gives 37
      // bytes; index 111 (folder 2, file 11) gives 4,107 % 4,096 = 11.
      const auto size = static_cast<std::size_t>((folder * kFilesPerFolder + file) * 37 % 4096);
      // A short write counts as a failure too, since a tree with missing bytes would change what
      // is measured.
      if (fd < 0 || write(fd, content.data(), size) != static_cast<ssize_t>(size)) {
        std::abort();
      }
      close(fd);
    }
  }
}

// Runs a command with its output discarded and waits for it.
void RunTool(std::vector<std::string> args) {
  // These pointers lead into the strings of args, which is taken by value and so stays alive and
  // writable until the function returns. The list must end with a null pointer.
  std::vector<char*> argv;
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // The command is looked up in PATH. The call returns an error number directly rather than -1,
  // hence the test against zero.
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::abort();
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  // Waiting reaps the child and makes the caller's timing cover the tool's whole run, process
  // start included.
  waitpid(pid, &status, 0);
}

// The library calls SetUp and TearDown around each run of a benchmark, outside the timed loop, so
// every run starts from a freshly written tree.
class TreeFixture : public benchmark::Fixture {
 public:
  void SetUp(const benchmark::State&) override {
    base_ = MakeTempFolder("tree");
    tree_ = base_ + "/tree";
    GenerateTree(tree_);
  }
  void TearDown(const benchmark::State&) override { std::filesystem::remove_all(base_); }

 protected:
  std::string base_;
  // Lies one level below base_, so a benchmark can delete it whole and GenerateTree can make it
  // again inside a parent that still exists.
  std::string tree_;
};

BENCHMARK_DEFINE_F(TreeFixture, GetDirectorySize)(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(kelvo::GetDirectorySize(tree_));
  }
}
BENCHMARK_DEFINE_F(TreeFixture, DuSb)(benchmark::State& state) {
  for (auto _ : state) {
    RunTool({"du", "-sb", tree_});
  }
}
BENCHMARK_DEFINE_F(TreeFixture, DeleteDirectoryTree)(benchmark::State& state) {
  for (auto _ : state) {
    // Each pass uses up the tree, so it is written again with the clock stopped; only the removal
    // is timed.
    state.PauseTiming();
    GenerateTree(tree_);
    state.ResumeTiming();
    if (!kelvo::DeleteDirectoryTree(tree_)) {
      state.SkipWithError("tree not removed");
    }
  }
}
BENCHMARK_DEFINE_F(TreeFixture, RmRf)(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    GenerateTree(tree_);
    state.ResumeTiming();
    RunTool({"rm", "-rf", tree_});
  }
}

BENCHMARK_REGISTER_F(TreeFixture, GetDirectorySize)->Unit(benchmark::kMillisecond);
BENCHMARK_REGISTER_F(TreeFixture, DuSb)->Unit(benchmark::kMillisecond);
// The count is fixed because the library would otherwise choose it from the timed part alone,
// while every pass also writes 10,000 files off the clock.
BENCHMARK_REGISTER_F(TreeFixture, DeleteDirectoryTree)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_REGISTER_F(TreeFixture, RmRf)->Unit(benchmark::kMillisecond)->Iterations(20);

// A data folder of its own holding 100 filled entries; passwords under a key file.
class StoreFixture : public benchmark::Fixture {
 public:
  void SetUp(const benchmark::State&) override {
    base_ = MakeTempFolder("store");
    // The environment is prepared before the first store call, so that the entries written below
    // and the timed calls run under the same settings. The final 1 replaces a value that is
    // already set.
    setenv("XDG_DATA_HOME", (base_ + "/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (base_ + "/config").c_str(), 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("KELVO_DEBUG");
    for (int i = 1; i <= 100; ++i) {
      const std::string account = "account" + std::to_string(i);
      kelvo::TrumpetStore::SaveTrumpetEdit(
          i, u"小号", std::u16string(account.begin(), account.end()), u"password", false);
    }
  }
  void TearDown(const benchmark::State&) override { std::filesystem::remove_all(base_); }

 private:
  std::string base_;
};

BENCHMARK_DEFINE_F(StoreFixture, RecordPrimaryTrumpetChanged)(benchmark::State& state) {
  bool flag = false;
  for (auto _ : state) {
    // A new auto-login flag each time: the entry is found, its password compared, the list written.
    flag = !flag;
    benchmark::DoNotOptimize(
        kelvo::TrumpetStore::RecordPrimaryTrumpet("account50", "password", flag));
  }
}
BENCHMARK_DEFINE_F(StoreFixture, RecordPrimaryTrumpetUnchanged)(benchmark::State& state) {
  // Records the same values once before timing, so that even the first timed call finds nothing to
  // change.
  kelvo::TrumpetStore::RecordPrimaryTrumpet("account50", "password", false);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        kelvo::TrumpetStore::RecordPrimaryTrumpet("account50", "password", false));
  }
}
BENCHMARK_DEFINE_F(StoreFixture, FindTrumpet)(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(kelvo::TrumpetStore::FindTrumpet(50));
  }
}
BENCHMARK_DEFINE_F(StoreFixture, SwapTrumpets)(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(kelvo::TrumpetStore::SwapTrumpets(10, 90));
  }
}

// A page's loaddata below the page: the record read beside a plain open/read/close of the same
// file, and the data folder lookup both pay for.
BENCHMARK_DEFINE_F(StoreFixture, LoadRecord)(benchmark::State& state) {
  kelvo::SaveRecord("bench-key", "{\"user\":\"player01\",\"volume\":80,\"tab\":3}");
  for (auto _ : state) {
    benchmark::DoNotOptimize(kelvo::LoadRecord("bench-key"));
  }
}
BENCHMARK_DEFINE_F(StoreFixture, PlainRead)(benchmark::State& state) {
  kelvo::SaveRecord("bench-key", "{\"user\":\"player01\",\"volume\":80,\"tab\":3}");
  // The path is built once, ahead of the loop, so the timed part is only open, read and close.
  const std::string path = kelvo::GetDataDirectory() + "/recordData/bench-key";
  char buffer[4096];
  for (auto _ : state) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Reads until 0 marks the end of the file, so even a small record takes two calls: one for its
    // bytes and one for the end.
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
    close(fd);
  }
}
BENCHMARK_DEFINE_F(StoreFixture, GetDataDirectory)(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(kelvo::GetDataDirectory());
  }
}

BENCHMARK_REGISTER_F(StoreFixture, RecordPrimaryTrumpetChanged)->Unit(benchmark::kMicrosecond);
BENCHMARK_REGISTER_F(StoreFixture, RecordPrimaryTrumpetUnchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK_REGISTER_F(StoreFixture, FindTrumpet)->Unit(benchmark::kMicrosecond);
BENCHMARK_REGISTER_F(StoreFixture, SwapTrumpets)->Unit(benchmark::kMicrosecond);
BENCHMARK_REGISTER_F(StoreFixture, LoadRecord);
BENCHMARK_REGISTER_F(StoreFixture, PlainRead);
BENCHMARK_REGISTER_F(StoreFixture, GetDataDirectory);

}  // namespace

BENCHMARK_MAIN();
