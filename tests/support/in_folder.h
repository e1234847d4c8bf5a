// The process's current folder changed for a while.
#pragma once

#include <filesystem>
#include <system_error>

namespace zxtest {

// The process works from another folder while one lives; its own folder
// is put back at the end, however the test ends (the tests of a suite run
// one after another in one process).
class InFolder {
 public:
  explicit InFolder(const std::filesystem::path& folder) : was_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InFolder() {
    std::error_code ignored;
    std::filesystem::current_path(was_, ignored);
  }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;
  void Move(const std::filesystem::path& folder) { std::filesystem::current_path(folder); }

 private:
  std::filesystem::path was_;
};

}  // namespace zxtest
