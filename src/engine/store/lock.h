// Lock files beside the files a session edits, and the session's registry of
// them.
//
// Locking a file creates "<full path>.lck" next to it with an exclusive
// create, so a second process (or session) trying the same gets -802.  While
// it is held, the open lock file also carries the kernel's advisory lock
// (flock), which the kernel gives back when the holding process ends: a lock
// file found without it was left by a process that died, and is taken over
// (made anew, with warning 802 naming it).  This works between processes of
// one machine.  A lock file opens only for those who may write its folder
// (as the folder's lock file of saves: read and write for the classes of
// users that may write the folder, in the folder's group), so that a user
// who may only read the folder cannot lock it to hold editors up; one that
// this user may not open though it may write the folder (made before the
// folder was shared, say) is replaced by a new one renamed over it, with
// warning 802 too, where this user can make one so.  A holder also marks
// its lock file with the kernel's lock of its first byte, which only a
// process that may write the file can take: one that is not as it should
// be (made readable by all after its editor was killed, say), held but
// unmarked, is held by a reader at most, and is replaced the same way.  So
// is a symbolic link at the name (never followed); a folder there is
// refused (-6003), naming it.  In a sticky folder, where only its owner may
// remove or replace another user's lock file, one whose holder ended is
// held in place, as it is, when it is as it should be (it is opened for
// reading and writing, checked again and locked); one that can be neither
// replaced nor held so is refused (-6003), naming the sticky bit and its
// user.  The lock files whose holders ended go at the next lock in their
// folder, and at the recovery of a session's first load, wherever this
// user may remove them; a lock released after its path came to lead to
// another file removes its own lock file where that lies now.  A child the
// process forks holds none of these locks (its
// copies of the lock files are closed at the fork): a lock whose holder
// ended is taken over even while such a child lives, and the child neither
// writes under the parent's locks nor removes the parent's lock files.
// Within one session the registry counts the holds of each full path
// (compared byte for byte: on Linux two names differing in case are two
// files), so several lock objects may hold one file and the lock file goes
// only with the last hold.  Lock files hold no data.
//
// Every refusal is recorded, naming the file: -802 when another holder lives,
// -6003 when the lock file cannot be made (a read-only or full folder, too
// many open files), the message saying why.  A file that is not there is left
// to the caller to report (it may try another form of the name).
//
// A zx_lock holds one primary file and up to ten secondary ones (a locale and
// the libraries edited with it).  The first successful lock_acquire makes it
// active; lock_release releases every file and makes it inactive again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "tarvex82.h"

struct zx_session_info_;

namespace zx {
struct file_handle;
}

constexpr int LOCK_PATH_SIZE = ZX_PATH_SIZE;
constexpr int LOCK_MAX_SECONDARY = 10;

// One locked file of a session (a block of the session's lock pool).
struct lock_entry {
  char path[LOCK_PATH_SIZE];        // full path; empty when not held
  zx::file_handle* handle;          // the open lock file while held
  int32_t use_count;                // holds by lock objects of this session
};

struct zx_lock {
  int32_t active = 0;
  zx_session_info_* owner = nullptr;
  uint64_t owner_id = 0;  // the owner's id: a later session at its address is another
  lock_entry* primary = nullptr;
  int32_t secondary_count = 0;
  lock_entry* secondary[LOCK_MAX_SECONDARY] = {};
};

namespace zx {

// Whether s is the session the lock object was made for.
bool lock_owned_by(const zx_lock& lock, const zx_session_info_& s);
// Makes s the lock object's owner.
void lock_owner_set(zx_lock& lock, zx_session_info_& s);

// The registry table; its entry pool comes with the first lock.
int lock_registry_create(zx_session_info_& s);
// Closes and deletes every lock file the session still holds, then frees the
// registry.
void lock_registry_free(zx_session_info_& s);

// Locks the file (found along the search path with the type's extension) for
// the lock: the first file becomes the primary, later ones secondary.  With
// locking switched off (options 0x10000) nothing happens and the result is 0.
// 0 and the full path in *full_path (may be null), also after taking over a
// dead holder's lock file (warning 802 recorded); -802 locked elsewhere or an
// eleventh secondary file, -6003 the lock file cannot be made (recorded);
// -801/-803/-1 not found (not recorded, see lock_not_found); -10001 another
// session's lock; -10000 adding to an inactive lock; -1001.
int lock_acquire(zx_session_info_* s, const char* fname, int type, zx_lock* lock, std::string* full_path);
// Removes the lock files in folder (names: its listing, when given) whose
// holder ended: those whose kernel lock no one holds, where this user may
// remove them (may write the folder, and its sticky bit, if any, does not
// keep them).  The next lock in that folder does so too.
void lock_files_dead_remove(const std::string& folder, const std::vector<std::string>* names = nullptr);
// Whether the entry's path still leads to the file it locked: not after a
// relative path is followed from another current folder, or a folder on
// the way was replaced.  A file is held only where it does; elsewhere its
// path names another file, which is neither written nor unlocked.
bool lock_entry_in_place(const lock_entry& e);
// Whether the session holds a lock under path (a full path as lock_acquire
// found it) that leads to another file now.
bool lock_held_elsewhere(const zx_session_info_& s, const std::string& path);
// Whether a lock_acquire status means the file was not found (the caller may
// try another form of its name).
bool lock_not_found(int rc);
// lock_acquire with each file type in turn while the file is not found (a
// library's current storage form, then its older ones): the first that finds
// it decides.  A file found in no form is recorded, naming it.
int lock_acquire_any(zx_session_info_* s, const char* fname, const int* types, size_t count, zx_lock* lock,
                     std::string* full_path);
inline int lock_acquire_any(zx_session_info_* s, const char* fname, std::initializer_list<int> types, zx_lock* lock,
                            std::string* full_path) {
  return lock_acquire_any(s, fname, types.begin(), types.size(), lock, full_path);
}
// Releases every file of the lock (secondary ones last to first, then the
// primary).  0, -10000 inactive, -10001 another session's lock.
int lock_release(zx_session_info_* s, zx_lock* lock);
// The full path of the primary file.  0, -10000, -10001, -7000.
int lock_file_name_get(zx_session_info_* s, zx_lock* lock, std::string* name);
// Whether the lock holds the file found for name and type: *held 1 and its
// full path, or *held 0 and an empty path (also for an inactive lock).
// 0, the search's code, -10001, -7000.
int lock_file_check(zx_session_info_* s, const char* fname, int type, zx_lock* lock, int* held,
                    std::string* full_path);
// Releases only the file added to the lock last (its newest secondary file,
// or the primary when it holds no other), so that a caller whose step failed
// after lock_acquire undoes just its own hold.  0, -10000, -10001.
int lock_release_last(zx_session_info_* s, zx_lock* lock);

// What a lock (may be null) held at one moment, so that a step that fails
// later gives back only what it added: the whole lock when it was inactive,
// else the further files it took since.
struct lock_mark {
  zx_lock* lock = nullptr;
  bool was_active = false;
  int32_t secondary = 0;
  explicit lock_mark(zx_lock* l);
  void undo(zx_session_info_* s) const;
};

}  // namespace zx
