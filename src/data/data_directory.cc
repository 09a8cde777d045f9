#include "src/data/data_directory.h"

#include <array>

#include "build_settings.h"
#include "platform/win/files/shell_directory.h"
#include "platform/win/system/known_folders.h"

namespace kelvo {

namespace {

constexpr std::size_t kPathBufferSize = 1024;

}  // namespace

std::string GetAppDataPath() {
  std::array<char, kPathBufferSize> buffer{};
  // A process running as root for a desktop user gets that user's folder here (see
  // known_folders.h).
  if (FAILED(
          SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer.data()))) {
    return {};
  }
  return buffer.data();
}

std::string GetDataDirectory() {
  // The name is kept scrambled in the binary and unscrambled here on every call.
  std::array<char, settings::kDataFolderNameLength + 1> name{};
  const unsigned char key = settings::kScrambledDataFolderName[0];
  for (std::size_t i = 0; i < settings::kDataFolderNameLength; ++i) {
    name[i] = static_cast<char>(settings::kScrambledDataFolderName[i + 1] ^ key);
  }
  std::string path = GetAppDataPath();
  path += '/';
  path.append(name.data(), settings::kDataFolderNameLength);
  name.fill('\0');
  return path;
}

bool EnsureDirectory(const std::string& path) {
  if (PathIsDirectoryA(path.c_str())) {
    return true;
  }
  const int result = SHCreateDirectoryExA(nullptr, path.c_str(), nullptr);
  return result == static_cast<int>(ERROR_SUCCESS) ||
         result == static_cast<int>(ERROR_ALREADY_EXISTS);
}

}  // namespace kelvo
