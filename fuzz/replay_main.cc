// Runs a fuzz target's entry point once over every file named on the command line (folders are
// read file by file), as the normal build's test of the seed corpus. A crash or sanitizer report
// fails the test; the entry point's answer does not matter.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

bool RunFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return false;
  }
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 0;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path arg(argv[i]);
    std::error_code error;
    if (std::filesystem::is_directory(arg, error)) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(arg, error)) {
        if (!entry.is_regular_file())
          continue;
        if (!RunFile(entry.path()))
          return 1;
        ++runs;
      }
    } else if (!RunFile(arg)) {
      return 1;
    } else {
      ++runs;
    }
  }
  std::printf("%d inputs run\n", runs);
  // No seed at all is a broken corpus, not a pass.
  return runs > 0 ? 0 : 1;
}
