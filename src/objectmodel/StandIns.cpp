/*
 * Small path and name helpers over std::filesystem that keep no state and report file system
 * errors through the return value, the error_code overloads being used so that these do not throw.
 */
#include "StandIns.h"

#include <filesystem>
#include <system_error>

#include "platform/uchar.h"

namespace TVPP {

namespace fs = std::filesystem;

int FileStat(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::exists(fs::path(path), ec) ? 0 : -1;
}

bool FolderExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(fs::path(path), ec);
}

std::string FileJoin(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// Splits at the last slash: "/a" gives "/" and "a", "a/b/" gives "a/b" and an empty name. The path
// must not be the string passed as folder, which is overwritten first.
void FileSplit(const std::string& path, std::string& folder, std::string& name) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    folder.clear();
    name = path;
    return;
  }
  // The root folder keeps its separator.
  folder = path.substr(0, slash == 0 ? 1 : slash);
  name = path.substr(slash + 1);
}

int FileDelete(const std::string& path) {
  std::error_code ec;
  // remove returns false for a missing file too, so that also gives -1.
  return fs::remove(fs::path(path), ec) ? 0 : -1;
}

bool IsBareFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find_first_of("/\\") != std::string::npos) return false;
  const char first = name[0];
  const bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
  // Rejects drive prefixes such as "C:x", while "ab:c" passes.
  return !(letter && name.size() > 1 && name[1] == ':');
}

// The engine compares names with the same unit of the character layer.
bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  return zx::uchar_icomp(a.c_str(), b.c_str()) == 0;
}

}  // namespace TVPP
