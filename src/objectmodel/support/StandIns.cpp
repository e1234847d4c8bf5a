#include "objectmodel/support/StandIns.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/fio.h"
#include "tarvex82.h"
#include "platform/uchar.h"

namespace TVPP {

namespace fs = std::filesystem;

int FileStat(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::exists(fs::path(path), ec) ? 0 : -1;
}

bool LinkLeadsNowhere(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_symlink(fs::symlink_status(fs::path(path), ec)) && !fs::exists(fs::path(path), ec);
}

bool FolderExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(fs::path(path), ec);
}

std::string AbsolutePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  std::error_code ec;
  const fs::path here = fs::current_path(ec);
  return ec ? std::string() : (here / path).string();
}

std::string LinkLeadingOutOf(const std::string& path, const std::vector<std::string>& folders) {
  std::error_code ec;
  if (path.empty() || !fs::is_symlink(fs::path(path), ec)) return "";
  const fs::path reached = fs::canonical(fs::path(path), ec);
  if (ec) return "";
  for (const std::string& folder : folders)
    if (!folder.empty() && fs::equivalent(reached.parent_path(), fs::path(folder), ec)) return "";
  return reached.string();
}

std::string FileJoin(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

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
  return fs::remove(fs::path(path), ec) ? 0 : -1;
}

bool IsBareFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find_first_of("/\\") != std::string::npos) return false;
  const char first = name[0];
  const bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
  return !(letter && name.size() > 1 && name[1] == ':');
}

namespace {

int copyFaultCountdown = -1;

// Whether this copy is the one a test asked to fail.
bool CopyFaultNow() {
  if (copyFaultCountdown < 0) return false;
  return copyFaultCountdown-- == 0;
}

}  // namespace

namespace {

// The file's place, size and times; false when it cannot be looked at.
bool StatOf(const std::string& path, FileIdentity& out) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  out.device = st.st_dev;
  out.inode = st.st_ino;
  out.size = st.st_size;
  out.modifiedNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  out.changedNs = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
  return true;
}

// FNV-1a over the file's bytes, with their count; false when it cannot be read.
bool HashOf(const std::string& path, uint64_t& hash, long long& size) {
  const int in = zx::fio_fd_above_std(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (in < 0) return false;
  std::vector<unsigned char> buffer(1 << 16);
  uint64_t value = 14695981039346656037ull;
  long long count = 0;
  bool ok = true;
  for (;;) {
    const ssize_t n = read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      value ^= buffer[static_cast<size_t>(i)];
      value *= 1099511628211ull;
    }
    count += n;
  }
  close(in);
  hash = value;
  size = count;
  return ok;
}

}  // namespace

FileIdentity FileIdentityOf(const std::string& path) {
  FileIdentity identity;
  FileIdentity after;
  long long read = -1;
  // Looked at on both sides of the read: bytes written meanwhile leave it unknown.
  identity.known = StatOf(path, identity) && HashOf(path, identity.hash, read) && StatOf(path, after) &&
                   read == after.size && after.inode == identity.inode && after.device == identity.device &&
                   after.changedNs == identity.changedNs;
  return identity;
}

bool FileStillHolds(const std::string& path, const FileIdentity& identity) {
  if (!identity.known) return false;
  FileIdentity now;
  if (!StatOf(path, now)) return false;
  // Untouched since: the same inode, size and times.
  if (now.device == identity.device && now.inode == identity.inode && now.size == identity.size &&
      now.modifiedNs == identity.modifiedNs && now.changedNs == identity.changedNs)
    return true;
  uint64_t hash = 0;
  long long size = -1;
  return HashOf(path, hash, size) && size == identity.size && hash == identity.hash;
}

void FileCopyFailAfter(int count) { copyFaultCountdown = count; }

int FileCopy(zx_session_info_* session, const std::string& source, const std::string& target) {
  if (CopyFaultNow()) return -1;
  // The engine makes it as every file it writes: the folder's group and
  // bits, never replacing a file, its temporary one swept if it is killed.
  const int status = zx_file_copy_new(session, source.c_str(), target.c_str());
  if (status < 0) zx_errors_clear(session);
  return status < 0 ? -1 : 0;
}

int FileMoveNoReplace(const std::string& source, const std::string& target) {
  // link refuses an existing target.
  if (link(source.c_str(), target.c_str()) != 0) return -1;
  unlink(source.c_str());
  return 0;
}

bool FolderWritable(const std::string& folder) {
  return access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0;
}

// The engine compares names with the same unit of the character layer.
bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  return zx::uchar_icomp(a.c_str(), b.c_str()) == 0;
}

}  // namespace TVPP
