// Test helpers: a temporary folder removed with everything in it, and an environment variable set
// for the life of a scope.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace kelvo::test {

class TempFolder {
 public:
  TempFolder() {
    // mkdtemp fills in the X characters inside the string's own buffer. If it fails, path_ stays
    // empty and the destructor removes nothing.
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvo-svc-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr)
      path_ = pattern;
  }
  // Not copyable, as each copy would delete the same folder.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!path_.empty())
      std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // Copied before setenv can invalidate the pointer. An empty optional means the variable was
    // unset, which the destructor must restore differently from an empty value.
    if (const char* old = std::getenv(name))
      old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace kelvo::test
