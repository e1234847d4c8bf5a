#include "objectmodel/locale/LocaleSavePlan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "objectmodel/locale/ImplementLocaleDeep.h"
#include "objectmodel/support/EngineHandles.h"
#include "objectmodel/support/ImplementException.h"
#include "objectmodel/support/Messages.h"
#include "objectmodel/support/StandIns.h"

namespace TVPP {

namespace {

constexpr char SOURCE[] = "LocaleSavePlan";

int writeFaultCountdown = -1;

// Whether the sticky bit of its folder keeps this user from replacing the
// file at path (another user's, in a folder not this user's): the
// journal's begin would refuse the save at the first such file.
bool StickyKeeps(const std::string& folder, const std::string& path, uid_t& owner) {
  struct stat dir {}, file {};
  if (geteuid() == 0 || stat(folder.c_str(), &dir) != 0 || !(dir.st_mode & S_ISVTX) || dir.st_uid == geteuid() ||
      lstat(path.c_str(), &file) != 0)
    return false;
  owner = file.st_uid;
  return owner != geteuid();
}

}  // namespace

void LocaleWriteFailAfter(int count) { writeFaultCountdown = count; }

void LocaleWriteAttempt(const std::string& path) {
  if (writeFaultCountdown < 0) return;
  if (writeFaultCountdown-- == 0) throw ExceptionSingleImp(SOURCE, WithArgument(MSG_LOCALE_NOT_WRITTEN, path));
}

LocaleSavePlan::~LocaleSavePlan() {
  PutBack();
  for (zx_lock* lock : locks_) zx_lock_free(session_, lock);
}

void LocaleSavePlan::Refuse(const std::string& iso, const std::string& reason) {
  refusals_.push_back(iso + ": " + reason);
}

void LocaleSavePlan::Target(const std::string& iso, const std::string& path) {
  if (std::find(targets_.begin(), targets_.end(), path) != targets_.end()) return;
  std::string folder, name;
  FileSplit(path, folder, name);
  // The engine writes a temporary file beside the target and renames it over.
  if (!FolderWritable(folder)) {
    Refuse(iso, ExceptionSingleImp(SOURCE, WithArgument(MSG_LOCALE_FOLDER_NOT_WRITABLE, folder)).Message());
    return;
  }
  // Each such file is named with its locale, not only the first.
  uid_t owner = 0;
  if (StickyKeeps(folder, path, owner)) {
    const std::string user = "user " + std::to_string(owner);
    Refuse(iso, ExceptionSingleImp(SOURCE, WithArgument(MSG_LOCALE_FILE_STICKY,
                                                        "'" + path + "' is " + user + "'s, and the folder '" + folder +
                                                            "' has the sticky bit, so only that user, the folder's "
                                                            "owner or an administrator may replace it: " +
                                                            user + " can save it, or remove the sticky bit (chmod -t) "
                                                            "to let the folder's other writers replace it"))
                    .Message());
    return;
  }
  targets_.push_back(path);
}

void LocaleSavePlan::WriteDeep(const std::string& iso, const std::string& target, const std::string& superseded) {
  Target(iso, target);
  if (!superseded.empty()) Target(iso, superseded);
}

void LocaleSavePlan::WriteShallow(const std::string& iso, const std::string& fileName) {
  // A file read from a cut save's kept copy is no file to lock or write.
  const std::string around = LocaleReadAroundCause(session_, iso);
  if (!around.empty()) {
    Refuse(iso, around);
    return;
  }
  zx_lock* lock = nullptr;
  int status = zx_lock_init(session_, &lock);
  if (status >= 0) {
    locks_.push_back(lock);
    // The stored form the file was read in: ".zem", else ".tvd" (as its save).
    std::string path(PATH_BUFFER_SIZE, '\0');
    status = zx_lock_create(session_, fileName.c_str(), ZX_FILE_ZEM, lock, &path[0]);
    if (status < 0 && status != ZX_E_FILE_LOCKED)
      status = zx_lock_create(session_, fileName.c_str(), ZX_FILE_TVD, lock, &path[0]);
    if (status >= 0) {
      path.resize(std::strlen(path.c_str()));
      // With locking off no path comes back; the save refuses it itself.
      if (!path.empty()) Target(iso, path);
      return;
    }
  }
  Refuse(iso, ExceptionSingleImp(status, session_).Message());
}

void LocaleSavePlan::ThrowRefusals() const {
  ExceptionMultipleImp refused(MSG_SAVE_REFUSED);
  for (const std::string& line : refusals_) refused.Add(line);
  throw refused;
}

void LocaleSavePlan::Keep() {
  if (targets_.empty()) return;
  std::vector<const char*> paths;
  for (const std::string& target : targets_) paths.push_back(target.c_str());
  const int status = zx_save_journal_begin(session_, paths.data(), static_cast<int>(paths.size()), &journal_);
  if (status < 0) throw ExceptionSingleImp(status, session_);
}

void LocaleSavePlan::PutBack() {
  zx_save_journal* journal = journal_;
  journal_ = nullptr;
  zx_save_journal_end(session_, journal, 0);
}

void LocaleSavePlan::Commit() {
  zx_save_journal* journal = journal_;
  journal_ = nullptr;
  const int status = zx_save_journal_end(session_, journal, 1);
  if (status < 0) throw ExceptionSingleImp(status, session_);
}

}  // namespace TVPP
