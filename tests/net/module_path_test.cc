// The CA bundle is found beside the executable, through GetModuleFileNameA.
#include "platform/win/system/module_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

TEST(ModulePathTest, ExecutablePathWholeOrCut) {
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<char> buffer(exe.size() + 10, '#');
  EXPECT_EQ(GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size())),
            exe.size());
  EXPECT_EQ(std::string(buffer.data()), exe);

  // Exactly room for the path and its terminator.
  EXPECT_EQ(GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(exe.size() + 1)),
            exe.size());
  EXPECT_EQ(std::string(buffer.data()), exe);

  // One short: cut, terminated, and the answer is the buffer's size.
  EXPECT_EQ(GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(exe.size())), exe.size());
  EXPECT_EQ(std::string(buffer.data()), exe.substr(0, exe.size() - 1));

  EXPECT_EQ(GetModuleFileNameA(nullptr, buffer.data(), 0), 0U);
  EXPECT_EQ(GetModuleFileNameA(nullptr, nullptr, 100), 0U);
}

}  // namespace
