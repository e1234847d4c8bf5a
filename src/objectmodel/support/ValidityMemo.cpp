#include "objectmodel/support/ValidityMemo.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/inotify.h>
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "objectmodel/support/EngineHandles.h"

namespace TVPP {

namespace {

std::atomic<std::uint64_t> editGeneration{1};
std::atomic<std::chrono::steady_clock::duration::rep> runTrust{
    std::chrono::duration_cast<std::chrono::steady_clock::duration>(RUN_TRUST).count()};
thread_local FoundFilesRecording* liveRecording = nullptr;

// Some folder on the way to path, or the file itself, is a symbolic link
// (or cannot be looked at): a watch would not see the change behind it.
bool ThroughLink(const std::string& path) {
  if (path.empty() || path[0] != '/') return true;
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    struct stat st;
    if (::lstat(path.substr(0, end).c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return true;
    if (end == std::string::npos) return false;
  }
}

// The current folder; false when it cannot be had.
bool CurrentFolder(std::string& out) {
  char buffer[PATH_MAX];
  if (!::getcwd(buffer, sizeof buffer)) return false;
  out.assign(buffer);
  return true;
}

// Only a plain file counts; anything else is left to the engine's look-up.
bool StatOf(const char* path, struct stat& out) { return ::stat(path, &out) == 0 && S_ISREG(out.st_mode); }

std::int64_t ModifiedNanoseconds(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// The folders of kept answers' files, watched for any change (Linux, local
// file systems): a kept answer then costs one read of the watch instead of
// a stat per file.  Each folder is watched for changes of its entries, and
// it and every folder above it for being moved, removed or unmounted.
// Where no watch can be set (no inotify, a network file system, which
// does not report changes made elsewhere, or a limit reached), files are
// looked at one by one.
class FolderWatch {
 public:
  static FolderWatch& Get() {
    static FolderWatch watch;
    return watch;
  }

  // Watches the folders of files; false when one cannot be watched.
  bool Cover(const std::vector<FoundFile>& files) {
#if defined(__linux__)
    const std::lock_guard<std::mutex> hold(mutex_);
    if (fd_ < 0 || !on_) return false;
    for (const FoundFile& file : files) {
      if (ThroughLink(file.path)) return false;
      const size_t slash = file.path.rfind('/');
      if (slash == std::string::npos || slash == 0) return false;
      if (!WatchLocked(file.path.substr(0, slash), ENTRY_EVENTS)) return false;
      for (size_t up = file.path.rfind('/', slash - 1); up != std::string::npos && up > 0;
           up = file.path.rfind('/', up - 1))
        if (!WatchLocked(file.path.substr(0, up), SELF_EVENTS)) return false;
    }
    return true;
#else
    (void)files;
    return false;
#endif
  }

  // How many changes were seen so far, with what is pending read first.
  std::uint64_t Changes() {
#if defined(__linux__)
    const std::lock_guard<std::mutex> hold(mutex_);
    if (fd_ < 0) return changes_;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got <= 0) {
        if (got < 0 && errno == EINTR) continue;
        break;
      }
      ++changes_;
      for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // A watch that ended is set again by the next kept answer.
        if (event->mask & IN_IGNORED) Forget(event->wd);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
#endif
    return changes_;
  }

 private:
#if defined(__linux__)
  static constexpr std::uint32_t SELF_EVENTS = IN_MOVE_SELF | IN_DELETE_SELF | IN_UNMOUNT;
  static constexpr std::uint32_t ENTRY_EVENTS =
      SELF_EVENTS | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB;

  FolderWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

  static bool Local(const std::string& folder) {
    struct statfs fs;
    if (::statfs(folder.c_str(), &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
      case 0xEF53:      // ext2, ext3, ext4
      case 0x58465342:  // xfs
      case 0x9123683E:  // btrfs
      case 0x01021994:  // tmpfs
      case 0x794C7630:  // overlay
        return true;
      default:
        return false;
    }
  }

  bool WatchLocked(const std::string& folder, std::uint32_t events) {
    const auto known = folders_.find(folder);
    if (known != folders_.end() && (known->second.events & events) == events) return true;
    if (events == ENTRY_EVENTS && !Local(folder)) return false;
    // Added to what the folder had (two names may reach one folder).
    const std::uint32_t mask = events | (known != folders_.end() ? known->second.events : 0u);
    const int wd = inotify_add_watch(fd_, folder.c_str(), mask | IN_ONLYDIR | IN_MASK_ADD);
    if (wd < 0) return false;
    folders_[folder] = {wd, mask};
    return true;
  }

  void Forget(int wd) {
    for (auto at = folders_.begin(); at != folders_.end();)
      at = at->second.wd == wd ? folders_.erase(at) : std::next(at);
  }

  struct Watched {
    int wd;
    std::uint32_t events;
  };
  int fd_;
  std::map<std::string, Watched> folders_;
#else
  FolderWatch() = default;
#endif
  std::mutex mutex_;
  std::uint64_t changes_ = 0;

 public:
  std::atomic<bool> on_{true};
};

}  // namespace

void FolderWatchForTests(bool on) { FolderWatch::Get().on_ = on; }

void RunTrustForTests(std::chrono::steady_clock::duration trust) { runTrust = trust.count(); }

std::uint64_t EditGeneration() { return editGeneration.load(std::memory_order_acquire); }

void NoteEdit() { editGeneration.fetch_add(1, std::memory_order_acq_rel); }

bool FoundFile::Take(const std::string& full) {
  struct stat st;
  if (!StatOf(full.c_str(), st)) return false;
  path = full;
  device = st.st_dev;
  inode = st.st_ino;
  size = st.st_size;
  modified = ModifiedNanoseconds(st);
  return true;
}

bool FoundFile::Unchanged() const {
  struct stat st;
  return StatOf(path.c_str(), st) && st.st_dev == device && st.st_ino == inode && st.st_size == size &&
         ModifiedNanoseconds(st) == modified;
}

FoundFilesRecording::FoundFilesRecording() : outer_(liveRecording) { liveRecording = this; }

FoundFilesRecording::~FoundFilesRecording() {
  liveRecording = outer_;
  if (outer_) {
    if (incomplete_) outer_->incomplete_ = true;
    // Best effort: an outer recording short of a file keeps no answer.
    try {
      outer_->files_.insert(outer_->files_.end(), files_.begin(), files_.end());
    } catch (...) {
      outer_->files_.clear();
      outer_->incomplete_ = true;
    }
  }
}

FoundFilesRecording* FoundFilesRecording::Live() { return liveRecording; }

bool ValidityMemo::Holds(zx_session_info_* session) const {
  if (generation_ == 0 || generation_ != EditGeneration()) return false;
  const auto now = std::chrono::steady_clock::now();
  if (!RunCheck::Active() || now - looked_ >= std::chrono::steady_clock::duration(runTrust.load())) {
    thread_local std::string searchPath;  // no heap once warm
    if (!SearchPathOf(session, searchPath) || searchPath != searchPath_) return false;
    if (!folder_.empty()) {
      std::string here;
      if (!CurrentFolder(here) || here != folder_) return false;
    }
    if (watched_) {
      if (FolderWatch::Get().Changes() != changes_) return false;
    } else {
      for (const FoundFile& file : files_)
        if (!file.Unchanged()) return false;
    }
    looked_ = now;
  }
  if (FoundFilesRecording* live = FoundFilesRecording::Live()) {
    try {
      live->Files().insert(live->Files().end(), files_.begin(), files_.end());
    } catch (...) {
      live->MarkIncomplete();
    }
  }
  return true;
}

void ValidityMemo::Keep(std::uint64_t generation, const FoundFilesRecording& recording,
                        zx_session_info_* session) {
  generation_ = 0;
  if (recording.Incomplete()) return;
  try {
    if (!SearchPathOf(session, searchPath_)) return;
    // A file asked for by several boxes or definitions is looked at once.
    files_ = recording.Files();
    std::sort(files_.begin(), files_.end(),
              [](const FoundFile& a, const FoundFile& b) { return a.path < b.path; });
    files_.erase(std::unique(files_.begin(), files_.end(),
                             [](const FoundFile& a, const FoundFile& b) { return a.path == b.path; }),
                 files_.end());
    // Files found along a relative search path were found from the current
    // folder: the answer holds there only, and they are watched (or looked
    // at) by their rooted paths, as any other file.
    folder_.clear();
    for (FoundFile& file : files_) {
      if (file.path.empty() || file.path[0] == '/') continue;
      if (folder_.empty() && !CurrentFolder(folder_)) return;
      file.path = folder_ + "/" + file.path;
    }
    // Watched from here on; a change between the check and the watch is
    // caught by looking at the files once more after it stands.
    FolderWatch& watch = FolderWatch::Get();
    watched_ = !files_.empty() && watch.Cover(files_);
    if (watched_) {
      changes_ = watch.Changes();
      for (const FoundFile& file : files_)
        if (!file.Unchanged()) return;
    }
    looked_ = std::chrono::steady_clock::now();
    generation_ = generation;
  } catch (...) {
    // Out of memory: nothing kept, the next check asks again.
  }
}

}  // namespace TVPP
